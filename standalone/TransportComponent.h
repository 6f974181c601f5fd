#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The app's transport bar: Play/Stop, tempo, meter and the bar.beat
// position. Tempo and meter are kept in the app's settings.
class TransportComponent : public juce::Component, private juce::Timer
{
public:
    TransportComponent(StandaloneTransport& transport, juce::PropertySet* settings);
    ~TransportComponent() override;

    static constexpr int height = 40;

    // Play when stopped, stop when playing (the button and the space bar).
    void togglePlaying();

    void paint(juce::Graphics&) override;
    void resized() override;

    // Settings keys, beside the framework's own.
    static constexpr const char* tempoKey = "transportTempo";
    static constexpr const char* meterKey = "transportMeter";

private:
    void timerCallback() override;
    void meterEdited();
    void refresh();

    StandaloneTransport& transport;
    juce::PropertySet* settings;
    juce::TextButton playButton{"Play"};
    juce::Slider tempo{juce::Slider::LinearBar, juce::Slider::TextBoxLeft};
    juce::ComboBox meter;
    juce::Label position{"position", "1.1"};
};
