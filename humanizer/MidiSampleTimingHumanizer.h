#pragma once

#include "groove/Groove.h"
#include "processor/MidiMessageAndTime.h"

#include <cstdint>
#include <random>

class State;

// Moves a drum note-on by the live timing tables: within its block, or, for
// the exact live timing, to its own sample wherever that lies.
class MidiSampleTimingHumanizer
{
public:
    MidiSampleTimingHumanizer(State& state, std::uint32_t seed);

    struct Shift
    {
        // The position within the block.
        int inBlock;
        // The shift at the host's rate, unclamped.
        int exact;
    };

    // One draw serves both, so the take is the same whichever timing plays.
    Shift getShift(const MidiMessageAndTime& record, int samplePosition, int numSamples);

    // The live tables are in samples at this rate; other rates scale them in
    // the exact timing, so a groove lasts as long at any rate.
    static constexpr double tableSampleRate = 48000.0;
    // The earliest shift the tables, Timing and Randomness can ask for at
    // the table rate, in samples: what the exact timing's latency must hold.
    static int largestEarlyShift();

    // The learned groove's table for the block's meter, or null for the
    // built-in tables (audio thread).
    static const Groove::Meter* learnedMeter(const State& state);

private:
    State& state;
    std::mt19937 generator;
};
