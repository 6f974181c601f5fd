#pragma once

#include "groove/Groove.h"

// The learned groove as a table for the terminal: per meter and sixteenth,
// how often it was played there, the accent and the push or pull.
struct GrooveReport
{
    static juce::String describe(const Groove& groove);
};
