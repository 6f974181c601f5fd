#pragma once

#include "processor/MidiMessageAndTime.h"

#include <cstdint>
#include <random>

class State;

// Moves a drum note-on within its block by the live timing tables.
class MidiSampleTimingHumanizer
{
public:
    MidiSampleTimingHumanizer(State& state, std::uint32_t seed);

    int getShiftedSamplePosition(const MidiMessageAndTime& record, int samplePosition,
                                 int numSamples);

private:
    State& state;
    std::mt19937 generator;
};
