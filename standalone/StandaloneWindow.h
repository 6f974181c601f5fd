#pragma once

#include "standalone/StandaloneHolder.h"
#include "standalone/TransportComponent.h"

// The app's main window: the framework's title bar with its "Options" menu,
// the plug-in's editor, and the transport bar below it.
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    StandaloneWindow(const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    StandaloneHolder& getHolder() { return *holder; }
    juce::AudioProcessor* getAudioProcessor() const { return holder->processor.get(); }
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;

private:
    class Content;

    void buttonClicked(juce::Button*) override;
    void handleMenuResult(int result);
    void updateContent();

    // Declared first: it outlives the holder, whose device feeds it.
    StandaloneTransport transport;
    std::unique_ptr<StandaloneHolder> holder;
    juce::TextButton optionsButton{"Options"};
};
