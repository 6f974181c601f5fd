#pragma once

#include "groove/Groove.h"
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
    // engine when randomness is above 0. The table is the one of the time
    // signature in force when the run ended (by default the State's), or
    // the learned groove's for that signature when there is one.
    double humanizeEventTiming(const MidiMessageAndTime& event);
    double humanizeEventTiming(const MidiMessageAndTime& event, const TimeSignature& signature,
                               const Groove* groove = nullptr);

    static constexpr double randomnessScale = 0.0125;

private:
    State& state;
    std::mt19937 generator;
    const QuarterNoteShiftTable* table = nullptr;
    const Groove::Meter* learned = nullptr;
    const Groove* tableGroove = nullptr;
    TimeSignature tableSignature;
};
