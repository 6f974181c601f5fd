#pragma once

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

    // What a groove may hold: grooves come from files and state blocks.
    static constexpr int maxMeters = 64;
    static constexpr int maxNumerator = 64;
    static constexpr int maxDenominator = 32;
    static constexpr int maxNameLength = 256;
    // Half the widest grid the learner uses (the eighth).
    static constexpr double maxTiming = 0.25;
    static constexpr double maxVelocity = 127.0;
    static constexpr int maxHits = 1 << 30;
    // Across all meters, so that a groove stays small in a saved state.
    static constexpr int maxSteps = 512;

    struct Step
    {
        int hits = 0;
        double velocity = 0.0;
        double timing = 0.0;

        bool operator==(const Step&) const = default;
    };

    struct Meter
    {
        int numerator = 4;
        int denominator = 4;
        std::vector<Step> steps;

        bool operator==(const Meter&) const = default;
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

    // How many sixteenths a bar of the meter holds (at least one).
    static int stepsPerBar(int numerator, int denominator);

    // The step at or before a position in the bar (timing), and the nearest
    // one (accent); positions outside the bar take its first or last step.
    static const Step& floorStep(const Meter& meter, double positionInBar);
    static const Step& nearestStep(const Meter& meter, double positionInBar);

    // Why the groove cannot be used, or an empty string.
    juce::String findProblem() const;

    bool operator==(const Groove&) const = default;
};
