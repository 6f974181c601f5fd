/*
 * Turns how long the longest-held bass note has sounded into an expression value. The held time
 * picks a half-step slot of the table; the slot's value is scaled by Intensity, lowered by a
 * random offset, and clamped to 0..127.
 */
#include "humanizer/MonophonicCCEvents.h"

#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "processor/State.h"

#include <algorithm>

// clang-format off
const CCTable MonophonicFourByFourCCEvents::ccDifferenceValues {
    {0.0,   0}, {0.5,  -6}, {1.0, -11}, {1.5, -16}, {2.0, -22}, {2.5, -27}, {3.0, -31}, {3.5, -36},
    {4.0, -41}, {4.5, -46}, {5.0, -51}, {5.5, -56}, {6.0, -61}, {6.5, -66}, {7.0, -71}, {7.5, -76},
};
// clang-format on

MonophonicCCEvents::MonophonicCCEvents(State& sharedState, std::uint32_t seed)
    : state(sharedState), generator(seed)
{
}

std::uint8_t MonophonicCCEvents::getValueForHeldDuration(double held)
{
    // The offset is redrawn only when held is exactly 0, so one value lasts for a whole held note.
    if (juce::exactlyEqual(held, 0.0))
    {
        const auto width = static_cast<std::uint32_t>(state.randomness->load() * 8.0f);
        randomOffset = static_cast<std::int8_t>(RandomDraw::uniformUpTo(generator, width));
    }

    const auto& table = MonophonicFourByFourCCEvents::ccDifferenceValues;
    // Held 1.2 quarter notes picks key 1.0, the first key whose k + 0.5 exceeds 1.2, giving −11.
    auto key = GrooveTableLookup::halfStepSlotKey(table, held);
    // Held for two bars or more: stay on the last step.
    if (key == table.end())
        key = std::prev(table.end());
    return getAppliedCCValue(key->first);
}

std::uint8_t MonophonicCCEvents::getAppliedCCValue(double key) const
{
    const auto& table = MonophonicFourByFourCCEvents::ccDifferenceValues;
    const auto it = table.find(key);
    const float difference = it != table.end() ? static_cast<float>(it->second) : 0.0f;
    // At Intensity 1 and key 1.0, this gives 127 − 11 − randomOffset.
    const int value = 127 + static_cast<int>(difference * state.intensity->load()) - randomOffset;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}
