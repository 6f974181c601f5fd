#pragma once

#include "humanizer/TimingShiftEvents.h"
#include "processor/MidiMessageAndTime.h"
#include "processor/TimeSignature.h"

#include <cstdint>
#include <random>

class State;

// Shifts one recorded note event by the quarter-note timing tables.
class MidiRecorderTimingHumanizer
{
public:
    MidiRecorderTimingHumanizer(State& state, std::uint32_t seed);

    // The event's shifted position, before clamping. Draws twice from the
    // engine when randomness is above 0.
    double humanizeEventTiming(const MidiMessageAndTime& event);

    static constexpr double randomnessScale = 0.0125;

private:
    State& state;
    std::mt19937 generator;
    const QuarterNoteShiftTable* table = nullptr;
    TimeSignature tableSignature;
};
