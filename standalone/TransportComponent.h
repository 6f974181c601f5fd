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

    // The transport runs on the audio device's clock: with no device blocks
    // for this long, the bar says so instead of showing a transport that
    // cannot move.
    static constexpr juce::uint32 deviceSilenceMs = 500;
    static constexpr const char* noDeviceText =
        "No audio device is running.\nChoose one in Options, Audio/MIDI Settings.";

    // Whether the transport can run, as last seen; nowMs is a millisecond
    // counter (the timer passes the real one).
    bool isDeviceRunning() const { return deviceRunning; }
    void updateDeviceStatus(juce::uint32 nowMs);
    const juce::Label& getDeviceMessage() const { return deviceMessage; }
    const juce::TextButton& getPlayButton() const { return playButton; }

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
    juce::Label deviceMessage{"device", noDeviceText};

    std::uint64_t lastDeviceBlocks = 0;
    juce::uint32 lastDeviceBlockMs = 0;
    bool deviceRunning = true; // until it has been silent for deviceSilenceMs
};
