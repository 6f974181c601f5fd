#pragma once

#include "processor/TimeSignature.h"

#include <cstdint>
#include <map>

// Timing differences by position in the bar: in samples for the live path,
// in quarter notes for the take. Negative moves earlier.
using SampleShiftTable = std::map<double, std::int8_t>;
using QuarterNoteShiftTable = std::map<double, double>;

struct TimingTwoByFourShiftEvents
{
    static const SampleShiftTable shiftingDifferenceValues;
    static const QuarterNoteShiftTable quarterNoteDifferenceValues;
};

struct TimingThreeByFourShiftEvents
{
    static const SampleShiftTable shiftingDifferenceValues;
    static const QuarterNoteShiftTable quarterNoteDifferenceValues;
};

struct TimingFourByFourShiftEvents
{
    static const SampleShiftTable shiftingDifferenceValues;
    static const QuarterNoteShiftTable quarterNoteDifferenceValues;
};

struct TimingSixByEightShiftEvents
{
    static const SampleShiftTable shiftingDifferenceValues;
    static const QuarterNoteShiftTable quarterNoteDifferenceValues;
};

struct TimingShiftEvents
{
    static const SampleShiftTable& getShiftingDifferenceValues(const TimeSignature& signature);
    static const QuarterNoteShiftTable&
    getQuarterNoteDifferenceValues(const TimeSignature& signature);
};
