#pragma once

#include "processor/TimeSignature.h"

#include <cstdint>
#include <map>

// Velocity differences by position in the bar, one bar on a sixteenth grid.
using VelocityTable = std::map<double, std::int8_t>;

struct DrumTwoByFourVelocityEvents
{
    static const VelocityTable velocityDifferenceValues;
};

struct DrumThreeByFourVelocityEvents
{
    static const VelocityTable velocityDifferenceValues;
};

struct DrumFourByFourVelocityEvents
{
    static const VelocityTable velocityDifferenceValues;
};

struct DrumSixByEightVelocityEvents
{
    static const VelocityTable velocityDifferenceValues;
};

struct DrumVelocityEvents
{
    static const VelocityTable& getVelocityDifferenceValues(const TimeSignature& signature);
};
