#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteInfo.h"

#include <vector>

// A finished take as built on the audio thread, on its way to the message
// thread, where it replaces the State's notes and events.
struct Take
{
    std::vector<NoteInfo> notes;
    std::vector<MidiMessageAndTime> events;
};
