#pragma once

#include <cstdint>
#include <map>
#include <random>

class State;

using CCTable = std::map<double, std::int8_t>;

// Expression falls the longer the longest-held note has sounded (two bars of
// 4/4, whatever the time signature).
struct MonophonicFourByFourCCEvents
{
    static const CCTable ccDifferenceValues;
};

class MonophonicCCEvents
{
public:
    MonophonicCCEvents(State& state, std::uint32_t seed);

    // Controller value for the block, given how long the longest-held note
    // has sounded at the block start (quarter notes).
    std::uint8_t getValueForHeldDuration(double held);

    std::uint8_t getAppliedCCValue(double key) const;

private:
    State& state;
    std::mt19937 generator;
    std::int8_t randomOffset = 0;
};
