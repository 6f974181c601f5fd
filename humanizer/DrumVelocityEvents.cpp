/*
 * Holds the fixed velocity offsets for four meters, keyed by position in quarter notes on a
 * sixteenth grid. Each value is in steps against the played velocity: 0 on the downbeat and
 * negative elsewhere. getVelocityDifferenceValues lets GrooveTableLookup::select choose one of the
 * four tables by time signature.
 */
#include "humanizer/DrumVelocityEvents.h"

#include "humanizer/GrooveTableLookup.h"

// clang-format off
const VelocityTable DrumTwoByFourVelocityEvents::velocityDifferenceValues {
    {0.0,   0}, {0.25, -17}, {0.5, -10}, {0.75, -18},
    {1.0,  -5}, {1.25, -20}, {1.5, -13}, {1.75, -22},
};

const VelocityTable DrumThreeByFourVelocityEvents::velocityDifferenceValues {
    {0.0,   0}, {0.25, -17}, {0.5, -10}, {0.75, -18},
    {1.0,  -5}, {1.25, -20}, {1.5, -13}, {1.75, -22},
    {2.0,  -6}, {2.25, -21}, {2.5, -14}, {2.75, -23},
};

// Beat three (2.0) drops less than beats two and four, so it stays the second strongest beat.
const VelocityTable DrumFourByFourVelocityEvents::velocityDifferenceValues {
    {0.0,   0}, {0.25, -17}, {0.5, -10}, {0.75, -18},
    {1.0,  -5}, {1.25, -20}, {1.5, -13}, {1.75, -22},
    {2.0,  -3}, {2.25, -19}, {2.5, -12}, {2.75, -21},
    {3.0,  -6}, {3.25, -21}, {3.5, -14}, {3.75, -23},
};

// A 6/8 bar is three quarter notes long (6 × 4 / 8), so the keys stop at 2.75. Its second pulse at
// 1.5 is the loudest after the downbeat.
const VelocityTable DrumSixByEightVelocityEvents::velocityDifferenceValues {
    {0.0,   0}, {0.25,  -9}, {0.5,  -5}, {0.75, -13},
    {1.0,  -6}, {1.25, -17}, {1.5,  -3}, {1.75, -11},
    {2.0,  -6}, {2.25, -15}, {2.5,  -7}, {2.75, -19},
};
// clang-format on

const VelocityTable& DrumVelocityEvents::getVelocityDifferenceValues(const TimeSignature& signature)
{
    return GrooveTableLookup::select(signature,
                                     DrumTwoByFourVelocityEvents::velocityDifferenceValues,
                                     DrumThreeByFourVelocityEvents::velocityDifferenceValues,
                                     DrumFourByFourVelocityEvents::velocityDifferenceValues,
                                     DrumSixByEightVelocityEvents::velocityDifferenceValues);
}
