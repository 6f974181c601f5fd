/*
 * Defines, for four meters, timing offsets by position twice over: whole samples for the live path
 * and fractions of a quarter note for the take, keyed by quarter notes from the bar start. The two
 * lookups hand all four tables of one kind to GrooveTableLookup::select, which picks one by the
 * given time signature.
 */
#include "humanizer/TimingShiftEvents.h"

#include "humanizer/GrooveTableLookup.h"

// clang-format off
const SampleShiftTable TimingTwoByFourShiftEvents::shiftingDifferenceValues {
    {0.0, -100}, {1.0, 50},
};
const SampleShiftTable TimingThreeByFourShiftEvents::shiftingDifferenceValues {
    {0.0, -100}, {1.0, 75}, {2.0, 50},
};
const SampleShiftTable TimingFourByFourShiftEvents::shiftingDifferenceValues {
    {0.0, -100}, {1.0, 50}, {2.0, -50}, {3.0, 75},
};
// Six-eight keys fall every half quarter note, one per eighth note, six per bar.
const SampleShiftTable TimingSixByEightShiftEvents::shiftingDifferenceValues {
    {0.0, -100}, {0.5, 25}, {1.0, 25}, {1.5, 75}, {2.0, 50}, {2.5, 50},
};

// Each quarter-note table has the same keys as its meter's sample table; -100 samples there pairs
// with -0.025 here, and 50 with 0.0125.
const QuarterNoteShiftTable TimingTwoByFourShiftEvents::quarterNoteDifferenceValues {
    {0.0, -0.025}, {1.0, 0.0125},
};
const QuarterNoteShiftTable TimingThreeByFourShiftEvents::quarterNoteDifferenceValues {
    {0.0, -0.025}, {1.0, 0.0165}, {2.0, 0.0125},
};
const QuarterNoteShiftTable TimingFourByFourShiftEvents::quarterNoteDifferenceValues {
    {0.0, -0.025}, {1.0, 0.0125}, {2.0, -0.0125}, {3.0, 0.0165},
};
const QuarterNoteShiftTable TimingSixByEightShiftEvents::quarterNoteDifferenceValues {
    {0.0, -0.025}, {0.5, 0.00625}, {1.0, 0.00625}, {1.5, 0.0165}, {2.0, 0.0125}, {2.5, 0.0125},
};
// clang-format on

const SampleShiftTable&
TimingShiftEvents::getShiftingDifferenceValues(const TimeSignature& signature)
{
    // The result refers to a static table, so it stays valid for the whole run.
    return GrooveTableLookup::select(signature,
                                     TimingTwoByFourShiftEvents::shiftingDifferenceValues,
                                     TimingThreeByFourShiftEvents::shiftingDifferenceValues,
                                     TimingFourByFourShiftEvents::shiftingDifferenceValues,
                                     TimingSixByEightShiftEvents::shiftingDifferenceValues);
}

const QuarterNoteShiftTable&
TimingShiftEvents::getQuarterNoteDifferenceValues(const TimeSignature& signature)
{
    return GrooveTableLookup::select(signature,
                                     TimingTwoByFourShiftEvents::quarterNoteDifferenceValues,
                                     TimingThreeByFourShiftEvents::quarterNoteDifferenceValues,
                                     TimingFourByFourShiftEvents::quarterNoteDifferenceValues,
                                     TimingSixByEightShiftEvents::quarterNoteDifferenceValues);
}
