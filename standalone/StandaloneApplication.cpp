// The app: the framework's standalone application, with a window that adds a
// transport, so the processor humanizes and records without a host.

#include "standalone/StandaloneWindow.h"

namespace
{
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        // The framework's own settings file, so stored settings carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        // On Linux and BSD the settings go under the user's config folder; elsewhere the folder is
        // left empty.
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        // Several copies may run at once; a second start is ignored rather than handed to this
        // one.
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window =
            std::make_unique<StandaloneWindow>(getApplicationName(), properties.getUserSettings());
        window->setVisible(true);
    }

    void shutdown() override
    {
        // The window goes first, so settings written while it closes are saved by saveIfNeeded.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // The plugin state is saved before anything can stop the quit.
        if (window != nullptr)
            window->getHolder().savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            // The app is looked up again rather than captured, so
                                            // nothing runs if it is already gone.
                                            if (auto* app =
                                                    juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // The framework creates the app through this function and owns the returned object.
    return new StandaloneApplication();
}
