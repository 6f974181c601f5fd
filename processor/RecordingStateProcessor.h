#pragma once

#include "processor/MidiMessageAndTimeFactory.h"
#include "processor/RecordingState.h"

#include <vector>

class State;

// Tracks which notes are held and which note-ons arrived in the current block.
class RecordingStateProcessor
{
public:
    explicit RecordingStateProcessor(State& state);

    RecordingState getRecordingState(const juce::AudioPlayHead::PositionInfo& position,
                                     const juce::MidiBuffer& midi);

    // Notes held across a transport change are forgotten.
    void clearNotes();


private:
    State& state;
    MidiMessageAndTimeFactory messageFactory;
    double recordingStartPpq = -1.0;
    std::vector<MidiMessageAndTime> heldNotes;
    std::vector<MidiMessageAndTime> blockNoteOns;
};
