#pragma once

#include "processor/TimeSignature.h"

#include <juce_core/juce_core.h>

#include <vector>

// A drummer's feel, learned from a performance: for each meter it knows,
// per sixteenth of the bar, the average accent (velocity steps against the
// performance's mean) and the average push or pull (in quarter notes, so it
// follows the tempo) of what was played there. A position the performance
// never played has neither.
struct Groove
{
    static constexpr double gridStep = 0.25; // quarter notes

    struct Step
    {
        int hits = 0;
        double velocity = 0.0;
        double timing = 0.0;
    };

    struct Meter
    {
        int numerator = 4;
        int denominator = 4;
        std::vector<Step> steps;
    };

    juce::String name;
    // The performance's first tempo, for showing timing in milliseconds.
    double bpm = 120.0;
    std::vector<Meter> meters;

    // The meter's table, or null when the performance had none in it.
    const Meter* find(int numerator, int denominator) const
    {
        for (const auto& meter : meters)
            if (meter.numerator == numerator && meter.denominator == denominator)
                return &meter;
        return nullptr;
    }
};
