#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteInfo.h"

#include <vector>

// A finished take as the recorder builds it on the message thread, where it
// replaces the State's notes and events.
struct Take
{
    std::vector<NoteInfo> notes;
    std::vector<MidiMessageAndTime> events;
    // The run's tempo and time-signature meta events: at its start and at
    // each change.
    std::vector<MidiMessageAndTime> tempoAndMeter;
};
