#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class State;

// Turns the take into a format-0 Standard MIDI File, 960 ticks per quarter:
// what was played, once each, on its own channel, with the run's tempo and
// time signature. Message thread only.
class MidiFileFactory
{
public:
    static constexpr int ticksPerQuarterNote = 960;

    explicit MidiFileFactory(State& sharedState) : state(sharedState) {}

    // The notes, and every one of the State's other events at its own
    // position (those before the take's first bar at its start). A controller
    // that repeats the value its channel holds is left out.
    juce::MidiFile createMidiFile(const std::vector<NoteInfo>& notes) const;

    // The same for a take that is not the State's.
    static juce::MidiFile createMidiFile(const std::vector<NoteInfo>& notes,
                                         const std::vector<MidiMessageAndTime>& events,
                                         const std::vector<MidiMessageAndTime>& tempoAndMeter);

    // Whether a Standard MIDI File track can hold the message: channel
    // messages and sysex can; system common and real-time messages are left
    // out of the file.
    static bool canLiveInATrack(const juce::MidiMessage& message);

private:
    State& state;
};
