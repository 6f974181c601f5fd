/*
 * Prints a learned groove as fixed-width columns, one row per sixteenth step of each meter.
 * Velocity and timing are shown with an explicit sign. Timing is converted from quarter notes to
 * milliseconds at the groove's own tempo.
 */
#include "GrooveReport.h"

namespace
{
// The sign follows the rounded text, so -0.04 at one decimal prints "+0.0", not "-0.0".
juce::String withSign(double value, int decimals)
{
    const auto text = juce::String(std::abs(value), decimals);
    return (value < 0.0 && text.containsAnyOf("123456789") ? "-" : "+") + text;
}
} // namespace

juce::String GrooveReport::describe(const Groove& groove)
{
    juce::String text;
    text << "groove \"" << groove.name << "\", timing in ms at the file's "
         << juce::String(groove.bpm, 2) << " bpm\n"
         << "meter  position  hits  velocity  timing (ms)\n";
    for (const auto& meter : groove.meters)
    {
        const auto name = (juce::String(meter.numerator) + "/" + juce::String(meter.denominator));
        for (std::size_t i = 0; i < meter.steps.size(); ++i)
        {
            const auto& step = meter.steps[i];
            // Quarter note and its sixteenth, counted from 1: "2.3" is beat 2's "and".
            const auto position = juce::String((int)i / 4 + 1) + "." + juce::String((int)i % 4 + 1);
            text << name.paddedRight(' ', 7) << position.paddedRight(' ', 10);
            // A step never played has no velocity or timing to show.
            if (step.hits == 0)
            {
                text << "0     -         -\n";
                continue;
            }
            text << juce::String(step.hits).paddedRight(' ', 6)
                 << withSign(step.velocity, 1).paddedRight(' ', 10)
                 << withSign(step.timing * 60000.0 / groove.bpm, 1) << "\n";
        }
    }
    return text;
}
