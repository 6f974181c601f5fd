/*
 * Runs the transport bar: it restores tempo and meter from the settings into the shared transport,
 * writes the user's edits back, and every 30th of a second shows the transport's play request and
 * bar.beat position. The same timer watches the transport's count of device blocks. When the count
 * stops rising for deviceSilenceMs, the bar stops the transport and swaps its controls for a
 * message telling the user how to choose a device, and it swaps them back once blocks arrive
 * again. togglePlaying, used by the button and the space bar, does nothing while no device is
 * running.
 */
#include "standalone/TransportComponent.h"

namespace
{
const juce::Colour panel{0xff24272c};
const juce::Colour text{0xffd8d8d8};
const juce::Colour playing{0xff1d86d0};
} // namespace

TransportComponent::TransportComponent(StandaloneTransport& transportToUse,
                                       juce::PropertySet* settingsToUse)
    : transport(transportToUse), settings(settingsToUse)
{
    if (settings != nullptr)
    {
        // A stored tempo that is no tempo leaves the default.
        const auto storedTempo = settings->getValue(tempoKey).trim();
        const double bpm = storedTempo.getDoubleValue();
        // A stored tempo is used only when it is made of digits and dots and lies in the
        // transport's range: "120.5" passes, while "-5" or "1e2" fail the character check.
        if (storedTempo.containsOnly("0123456789.") && bpm >= StandaloneTransport::minTempo &&
            bpm <= StandaloneTransport::maxTempo)
            transport.setTempo(bpm);
        // Applied only when the stored text parses as a meter; otherwise the transport keeps its
        // own.
        if (const auto stored =
                StandaloneTransport::Meter::fromString(settings->getValue(meterKey)))
            transport.setMeter(*stored);
    }

    // The button never takes focus, so the space bar reaches the content's keyPressed instead of
    // clicking whichever button is focused.
    playButton.setWantsKeyboardFocus(false);
    playButton.onClick = [this] { togglePlaying(); };
    addAndMakeVisible(playButton);

    tempo.setRange(StandaloneTransport::minTempo, StandaloneTransport::maxTempo, 0.1);
    tempo.setNumDecimalPlacesToDisplay(1);
    tempo.setTextValueSuffix(" bpm");
    // No notification, so showing the starting value writes nothing back to the settings.
    tempo.setValue(transport.getTempo(), juce::dontSendNotification);
    tempo.setTooltip("Tempo: drag, or double-click to type");
    tempo.onValueChange = [this]
    {
        transport.setTempo(tempo.getValue());
        if (settings != nullptr)
            settings->setValue(tempoKey, transport.getTempo());
    };
    addAndMakeVisible(tempo);

    // Ids start at 1 because a ComboBox treats id 0 as no item.
    int id = 1;
    for (const auto* item : {"2/4", "3/4", "4/4", "6/8"})
        meter.addItem(item, id++);
    // Editable so any n/d can be typed; meterEdited parses it and writes back the meter the
    // transport ended up with.
    meter.setEditableText(true);
    meter.setText(transport.getMeter().toString(), juce::dontSendNotification);
    meter.setTooltip("Time signature: choose, or type any n/d (from the next Play)");
    meter.onChange = [this] { meterEdited(); };
    addAndMakeVisible(meter);

    position.setJustificationType(juce::Justification::centred);
    position.setColour(juce::Label::textColourId, text);
    position.setFont(juce::FontOptions(20.0f, juce::Font::bold));
    position.setTooltip("Bar.beat");
    addAndMakeVisible(position);

    deviceMessage.setJustificationType(juce::Justification::centredLeft);
    deviceMessage.setColour(juce::Label::textColourId, text);
    deviceMessage.setFont(juce::FontOptions(13.0f, juce::Font::bold));
    // Added hidden; updateDeviceStatus shows it only while no device is running.
    addChildComponent(deviceMessage);

    // Baseline values, so that silence is measured from construction and not from a counter of
    // zero.
    lastDeviceBlocks = transport.getDeviceBlocks();
    lastDeviceBlockMs = juce::Time::getMillisecondCounter();
    refresh();
    startTimerHz(30);
}

TransportComponent::~TransportComponent() = default;

void TransportComponent::togglePlaying()
{
    if (!deviceRunning)
        return; // the message says why
    // Flips the requested state, which refresh shows on the button.
    transport.setPlaying(!transport.isPlayRequested());
    refresh();
}

void TransportComponent::meterEdited()
{
    if (const auto typed = StandaloneTransport::Meter::fromString(meter.getText()))
    {
        transport.setMeter(*typed);
        if (settings != nullptr)
            settings->setValue(meterKey, typed->toString());
    }
    // Shown as understood, or as it was when the text made no sense.
    meter.setText(transport.getMeter().toString(), juce::dontSendNotification);
}

void TransportComponent::timerCallback()
{
    updateDeviceStatus(juce::Time::getMillisecondCounter());
    refresh();
}

void TransportComponent::updateDeviceStatus(juce::uint32 nowMs)
{
    const auto blocks = transport.getDeviceBlocks();
    // Any change in the count counts as a sign of life and restarts the silence clock.
    if (blocks != lastDeviceBlocks)
    {
        lastDeviceBlocks = blocks;
        lastDeviceBlockMs = nowMs;
    }
    // Unsigned subtraction keeps the elapsed time right across a counter wrap. With the last block
    // at 1000 ms, the device still counts as running at 1499 but no longer at 1500.
    const bool running = nowMs - lastDeviceBlockMs < deviceSilenceMs;
    // Only a change of state is logged and changes the layout, so this runs once per transition,
    // not on every tick.
    if (running == deviceRunning)
        return;
    deviceRunning = running;
    juce::Logger::writeToLog(running ? "Audio device running: the transport can play"
                                     : "No audio device is running: the transport cannot play");
    if (!running)
        transport.setPlaying(false); // nothing would move: show no playing transport

    // Play waits for a device; the message says how to get one.
    playButton.setEnabled(running);
    tempo.setVisible(running);
    meter.setVisible(running);
    position.setVisible(running);
    deviceMessage.setVisible(!running);
    // Keeps the button text in step with the forced stop.
    refresh();
}

void TransportComponent::refresh()
{
    const bool wantPlaying = transport.isPlayRequested();
    playButton.setButtonText(wantPlaying ? "Stop" : "Play");
    playButton.setColour(juce::TextButton::buttonColourId,
                         wantPlaying ? playing : juce::Colour(0xff3a3e45));
    const auto display = transport.getDisplay();
    position.setText(display.toString(), juce::dontSendNotification);
}

void TransportComponent::paint(juce::Graphics& g)
{
    g.fillAll(panel);
    g.setColour(panel.brighter(0.15f));
    g.drawHorizontalLine(0, 0.0f, (float)getWidth());
}

void TransportComponent::resized()
{
    // The device message covers the whole area right of Play, the same space as tempo, meter and
    // position; only one of the two is ever visible.
    auto area = getLocalBounds().reduced(8, 6);
    playButton.setBounds(area.removeFromLeft(64));
    area.removeFromLeft(8);
    deviceMessage.setBounds(area);
    tempo.setBounds(area.removeFromLeft(130));
    area.removeFromLeft(8);
    meter.setBounds(area.removeFromLeft(80));
    area.removeFromLeft(8);
    position.setBounds(area);
}
