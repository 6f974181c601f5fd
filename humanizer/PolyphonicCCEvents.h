#pragma once

#include "humanizer/MonophonicCCEvents.h"

#include <optional>
#include <string>

struct PolyphonicTwoByFourCCEvents
{
    static const CCTable ccDifferenceValues;
};

struct PolyphonicThreeByFourCCEvents
{
    static const CCTable ccDifferenceValues;
};

struct PolyphonicFourByFourCCEvents
{
    static const CCTable ccDifferenceValues;
};

struct PolyphonicSixByEightCCEvents
{
    static const CCTable ccDifferenceValues;
};

// A two-bar expression swell that restarts when the music jumps, the time
// signature changes or the two bars are over.
class PolyphonicCCEvents
{
public:
    PolyphonicCCEvents(State& state, std::uint32_t seed);

    const CCTable& getCCDifferenceValues() const;

    // Value for a block starting at relative position cur (quarter notes from
    // the first playing block) and lasting numSamples; none when the position
    // finds no table key.
    std::optional<std::uint8_t> getValueForBlock(double cur, int numSamples);

private:
    State& state;
    std::mt19937 generator;
    std::int8_t randomOffset = 0;
    double cycleStart = 0.0;
    double lastPosition = -1.0;
    std::string lastTimeSignature;
    // Length of the previous block in quarter notes: a large block is not a jump.
    double lastBlockLength = 0.0;
};
