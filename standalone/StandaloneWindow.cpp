/*
 * Builds the standalone app's main window: a fixed-size window whose content is the plug-in's
 * editor (or a generic parameter editor) stacked above the transport bar, with an Options button
 * in the title bar whose menu leads to the holder's audio settings, state saving and loading, and
 * reset. The window creates and owns the holder from the settings and the transport, and stores
 * its own position in those settings between runs. Teardown and reset keep a strict order: audio
 * stops, the content and its editor go while the plug-in still exists, and only then is the
 * plug-in deleted.
 */
#include "standalone/StandaloneWindow.h"

// The editor at its own size with the transport bar below it. The space bar
// plays and stops wherever the focus is in the window.
class StandaloneWindow::Content : public juce::Component
{
public:
    // The content's size is the editor's own size plus the transport bar's fixed height, and
    // setContentOwned later sizes the window from it.
    Content(juce::AudioProcessor& processorToUse, StandaloneTransport& transport,
            juce::PropertySet* settings)
        : processor(processorToUse),
          editor(processor.hasEditor() ? processor.createEditorIfNeeded()
                                       : new juce::GenericAudioProcessorEditor(processor)),
          transportBar(transport, settings)
    {
        addAndMakeVisible(editor.get());
        addAndMakeVisible(transportBar);
        // With focus on the content, space bar presses that no child consumes end up in keyPressed
        // below.
        setWantsKeyboardFocus(true);
        setSize(editor->getWidth(), editor->getHeight() + TransportComponent::height);
    }

    ~Content() override
    {
        // The processor is told before its editor is deleted, so it can drop its own pointer to
        // that editor first.
        processor.editorBeingDeleted(editor.get());
        editor = nullptr;
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // The editor keeps its own height; the transport bar takes whatever lies below it.
        editor->setBounds(area.removeFromTop(editor->getHeight()));
        transportBar.setBounds(area);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        // Returning false passes every other key on to the parent components.
        if (key != juce::KeyPress::spaceKey)
            return false;
        transportBar.togglePlaying();
        return true;
    }

private:
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TransportComponent transportBar;
};

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow(title,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton |
                               juce::DocumentWindow::closeButton),
      holder(std::make_unique<StandaloneHolder>(settings, transport))
{
    // The false flag puts minimise and close on the right, leaving the left of the title bar free
    // for the Options button.
    setTitleBarButtonsRequired(
        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // Qualified as Component's own call so the button becomes a child of the window itself, in the
    // title bar, not of the content.
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.addListener(this);
    optionsButton.setTriggeredOnMouseDown(true);

    // Built before the bounds are read, because the content sets the window's size.
    updateContent();
    setResizable(false, false);

    // Where the window was last time, if that is still on a screen.
    auto bounds = getBounds();
    // The window starts centred on the primary display; -100 for either coordinate means no
    // position was stored.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* primary = displays.getPrimaryDisplay())
        bounds.setCentre(primary->userArea.getCentre());
    if (settings != nullptr)
    {
        const int x = settings->getIntValue("windowX", -100);
        const int y = settings->getIntValue("windowY", -100);
        // A stored spot is used only if some display holds the window there, and it is then
        // clamped to that display, so a window stored at x = 1900 on a 1920-wide display is moved
        // left until it fits.
        if (x != -100 && y != -100)
            if (const auto* display = displays.getDisplayForRect(bounds.withPosition(x, y)))
                bounds = bounds.withPosition(x, y).constrainedWithin(display->userArea);
    }
    setBounds(bounds);
}

StandaloneWindow::~StandaloneWindow()
{
    // Saved while the holder, which owns the settings, still exists.
    if (auto* settings = holder->settings.get())
    {
        settings->setValue("windowX", getX());
        settings->setValue("windowY", getY());
    }
    holder->stopPlaying();
    // The editor goes before the holder and its plug-in are deleted.
    clearContentComponent();
    holder = nullptr;
}

void StandaloneWindow::updateContent()
{
    // The true flag resizes the window to fit the content; the focus grab lets the space bar work
    // at once.
    auto* content = new Content(*holder->processor, transport, holder->settings.get());
    setContentOwned(content, true);
    content->grabKeyboardFocus();
}

void StandaloneWindow::resetToDefaultState()
{
    holder->stopPlaying();
    // The content and editor must go before the plug-in they refer to, and the new content is
    // built only once the new plug-in exists.
    clearContentComponent();
    holder->deletePlugin();
    if (auto* settings = holder->settings.get())
        settings->removeValue("filterState");
    holder->createPlugin();
    updateContent();
    holder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    holder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // 8 px from the left and 6 px down, 60 wide, 8 px shorter than the title bar.
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(2, TRANS("Save current state..."));
    menu.addItem(3, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(4, TRANS("Reset to default state"));
    // The SafePointer makes the callback do nothing if the window was deleted while the menu was
    // open; a result of 0 means the menu was dismissed.
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       [safeThis = juce::Component::SafePointer<StandaloneWindow>(this)](int result)
                       {
                           if (safeThis != nullptr && result != 0)
                               safeThis->handleMenuResult(result);
                       });
}

void StandaloneWindow::handleMenuResult(int result)
{
    // The cases match the item ids given to the menu above.
    switch (result)
    {
    case 1:
        holder->showAudioSettingsDialog();
        break;
    case 2:
        holder->askUserToSaveState();
        break;
    case 3:
        holder->askUserToLoadState();
        break;
    case 4:
        resetToDefaultState();
        break;
    default:
        break;
    }
}
