#pragma once

#include "processor/NoteInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class State;

// Turns the take into a format-0 Standard MIDI File, 960 ticks per quarter.
// Message thread only.
class MidiFileFactory
{
public:
    static constexpr int ticksPerQuarterNote = 960;

    explicit MidiFileFactory(State& sharedState) : state(sharedState) {}

    // The State's other events with from <= position <= to, in list order,
    // time-stamped in ticks.
    std::vector<juce::MidiMessage> getOtherEventsBetweenPositions(double from, double to) const;

    juce::MidiFile createMidiFile(const std::vector<NoteInfo>& notes) const;

    // Whether a Standard MIDI File track can hold the message: channel
    // messages and sysex can; system common and real-time messages are left
    // out of the file.
    static bool canLiveInATrack(const juce::MidiMessage& message);

private:
    // The events' indexes sorted by position, so each range is found by a
    // binary search instead of a scan of every event.
    std::vector<std::size_t> indexEventsByPosition() const;
    void addOtherEventsBetweenPositions(const std::vector<std::size_t>& byPosition, double from,
                                        double to, std::vector<juce::MidiMessage>& out) const;

    State& state;
};
