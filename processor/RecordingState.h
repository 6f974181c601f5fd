#pragma once

#include "processor/MidiMessageAndTime.h"

#include <vector>

// The live path's view of one block: held notes and the block's note-ons.
struct RecordingState
{
    double recordingStartPpq;
    std::vector<MidiMessageAndTime>& heldNotes;
    std::vector<MidiMessageAndTime>& blockNoteOns;
};
