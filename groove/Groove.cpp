/*
 * Implements the groove's grid arithmetic and its validity check. stepsPerBar turns a meter into a
 * count of sixteenth steps. floorStep and nearestStep map a position in the bar onto one of those
 * steps through a clamped lookup. findProblem tests the limits declared on the type and returns
 * the first one broken as a sentence.
 */
#include "groove/Groove.h"

#include <algorithm>
#include <cmath>

int Groove::stepsPerBar(int numerator, int denominator)
{
    // A bar is numerator × 4 / denominator quarter notes, divided by 0.25: 7/8 gives 3.5 / 0.25 =
    // 14 steps, and 3/32 gives 1.5, which rounds to 2.
    return std::max(1, (int)std::lround(numerator * 4.0 / denominator / gridStep));
}

namespace
{
const Groove::Step& stepAt(const Groove::Meter& meter, double index)
{
    // Needs a meter with at least one step; NaN fails the comparison and goes to 0, and the cast
    // drops any fraction.
    const auto last = (double)meter.steps.size() - 1.0;
    // NaN and far-off positions land on the bar's ends.
    const double clamped = index >= 0.0 ? std::min(index, last) : 0.0;
    return meter.steps[(std::size_t)clamped];
}
} // namespace

const Groove::Step& Groove::floorStep(const Meter& meter, double positionInBar)
{
    // Example: 1.3 quarter notes / 0.25 = 5.2, which floors to step 5.
    return stepAt(meter, std::floor(positionInBar / gridStep));
}

const Groove::Step& Groove::nearestStep(const Meter& meter, double positionInBar)
{
    // Just before the bar line is the next bar's downbeat.
    const double index = std::round(positionInBar / gridStep);
    // Example in 4/4 (16 steps): 3.9 / 0.25 = 15.6 rounds to 16, past the last index, so step 0 is
    // used.
    return stepAt(meter, index >= (double)meter.steps.size() ? 0.0 : index);
}

juce::String Groove::findProblem() const
{
    if (name.length() > maxNameLength)
        return "its name is longer than " + juce::String(maxNameLength) + " characters";
    // Written as a negation so that a NaN tempo fails as well.
    if (!(bpm >= 1.0 && bpm <= 1000.0))
        return "its tempo is not between 1 and 1000 bpm";
    if (meters.empty())
        return "it holds no meter";
    if ((int)meters.size() > maxMeters)
        return "it holds more than " + juce::String(maxMeters) + " meters";
    std::size_t steps = 0;
    for (const auto& meter : meters)
        steps += meter.steps.size();
    if (steps > (std::size_t)maxSteps)
        return "it holds more than " + juce::String(maxSteps) + " steps";
    for (const auto& meter : meters)
    {
        const auto text = juce::String(meter.numerator) + "/" + juce::String(meter.denominator);
        if (meter.numerator < 1 || meter.numerator > maxNumerator || meter.denominator < 1 ||
            meter.denominator > maxDenominator || !juce::isPowerOfTwo(meter.denominator))
            return "its meter " + text + " is one a groove cannot hold";
        // find returns the first meter with this signature, so a later duplicate does not match
        // its own address.
        if (find(meter.numerator, meter.denominator) != &meter)
            return "it holds the meter " + text + " twice";
        if ((int)meter.steps.size() != stepsPerBar(meter.numerator, meter.denominator))
            return "its meter " + text + " has the wrong number of steps";
        for (const auto& step : meter.steps)
            if (step.hits < 0 || step.hits > maxHits || !(std::abs(step.velocity) <= maxVelocity) ||
                !(std::abs(step.timing) <= maxTiming) ||
                (step.hits == 0 && (!juce::exactlyEqual(step.velocity, 0.0) ||
                                    !juce::exactlyEqual(step.timing, 0.0))))
                return "its meter " + text + " holds a step out of range";
    }
    return {};
}
