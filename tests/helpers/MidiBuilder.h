/*
 * Builds the MIDI for tests. Static makers give note-on, note-off and controller messages, on
 * channel 1 by default. add() chains events into a MidiBuffer at sample positions, and eventsOf
 * turns a buffer back into raw bytes with positions for comparison.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Small builders for the MIDI that tests push through the engine.
struct MidiBuilder
{
    static juce::MidiMessage noteOn(int number, int velocity, int channel = 1)
    {
        return juce::MidiMessage::noteOn(channel, number, static_cast<juce::uint8>(velocity));
    }
    static juce::MidiMessage noteOff(int number, int channel = 1)
    {
        // The note-off carries velocity 0.
        return juce::MidiMessage::noteOff(channel, number, juce::uint8{0});
    }
    static juce::MidiMessage cc(int controller, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent(channel, controller, value);
    }

    MidiBuilder& add(const juce::MidiMessage& message, int samplePosition)
    {
        buffer.addEvent(message, samplePosition);
        return *this;
    }

    juce::MidiBuffer buffer;
};

struct MidiEvent
{
    std::vector<juce::uint8> bytes;
    int samplePosition;
};

inline std::vector<MidiEvent> eventsOf(const juce::MidiBuffer& buffer)
{
    std::vector<MidiEvent> events;
    // Events come in buffer order, and their bytes are copied so the result outlives the buffer.
    for (const auto metadata : buffer)
        events.push_back(
            {{metadata.data, metadata.data + metadata.numBytes}, metadata.samplePosition});
    return events;
}
