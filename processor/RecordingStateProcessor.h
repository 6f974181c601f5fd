#pragma once

#include "processor/MidiMessageAndTimeFactory.h"
#include "processor/RecordingState.h"

#include <cstdint>
#include <vector>

class State;

// Tracks which notes are held and which note-ons arrived in the current block.
class RecordingStateProcessor
{
public:
    explicit RecordingStateProcessor(State& state);

    RecordingState getRecordingState(const juce::AudioPlayHead::PositionInfo& position,
                                     const juce::MidiBuffer& midi);

    // The last block's note-ons, as getRecordingState left them.
    std::vector<MidiMessageAndTime>& getBlockNoteOns() { return blockNoteOns; }

    // Notes held across a transport change are forgotten.
    void clearNotes();

    // The channels (bit 0: channel 1) of the notes held after the last block
    // and of that block's note-ons; 0 when none sounds.
    std::uint16_t soundingChannels() const;

    // The lists are reserved once, so the audio thread never grows them: past
    // these, the oldest held note is forgotten, and later note-ons of a block
    // get no record (they leave unchanged).
    static constexpr std::size_t maxHeldNotes = 1024;
    static constexpr std::size_t maxBlockNoteOns = 4096;

private:
    State& state;
    MidiMessageAndTimeFactory messageFactory;
    double recordingStartPpq = -1.0;
    std::vector<MidiMessageAndTime> heldNotes;
    std::vector<MidiMessageAndTime> blockNoteOns;
};
