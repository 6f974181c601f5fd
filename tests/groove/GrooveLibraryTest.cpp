#include "groove/GrooveLibrary.h"
#include "groove/GrooveXml.h"
#include "helpers/ProcessorHarness.h"
#include "humanizer/MidiRecorderTimingHumanizer.h"

#include <gtest/gtest.h>

// Every swing puts the second note of each pair at its percentage of the
// pair, exactly, in every meter the library makes; the first note of a pair
// stays on the grid.
TEST(GrooveLibrary, EachSwingLandsAtItsPercentage)
{
    ProcessorHarness harness;
    harness.setParameter("timing", 1.0f);
    harness.setParameter("randomness", 0.0f);
    auto& state = harness.processor.getState();
    MidiRecorderTimingHumanizer humanizer(state, 1);

    const struct
    {
        const char* grid;
        double pair;
    } grids[] = {{"8ths", 1.0}, {"16ths", 0.5}};
    for (const auto& [grid, pair] : grids)
        for (const int percent : {54, 58, 62, 66, 71})
        {
            const auto name = "Swing " + juce::String(grid) + " " + juce::String(percent) + "%";
            SCOPED_TRACE(name);
            const auto groove = GrooveLibrary::find(name);
            ASSERT_NE(groove, nullptr);
            EXPECT_EQ(groove->name, name);
            for (const auto& [numerator, denominator] : GrooveLibrary::meters)
            {
                const TimeSignature signature = TimeSignature::fromFraction(numerator, denominator);
                const double bar = signature.quarterNotesPerBar;
                for (double at = 0.0; at < bar - 1e-9; at += 0.25)
                {
                    MidiMessageAndTime event;
                    event.message = juce::MidiMessage::noteOn(1, 40, juce::uint8{90});
                    event.barStartPpq = 4.0 * bar;
                    event.ppqPosition = event.barStartPpq + at;
                    event.positionInBar = at;
                    const double inPair = std::fmod(at, pair);
                    const double expected = std::abs(inPair - pair / 2.0) < 1e-9
                                                ? at - inPair + pair * percent / 100.0
                                                : at;
                    EXPECT_NEAR(humanizer.humanizeEventTiming(event, signature, groove.get()) -
                                    event.barStartPpq,
                                expected, 1e-12)
                        << numerator << "/" << denominator << " at " << at;
                }
            }
        }
}

// The feels are named as musicians type them, each once; each is a groove
// that a state block can hold and give back.
TEST(GrooveLibrary, FeelsAreValidAndFoundByName)
{
    juce::StringArray names;
    for (const auto& groove : GrooveLibrary::all())
    {
        EXPECT_EQ(groove->findProblem(), "") << groove->name;
        EXPECT_FALSE(names.contains(groove->name, true)) << groove->name;
        names.add(groove->name);
        const auto back = GrooveXml::fromXml(*GrooveXml::toXml(*groove));
        ASSERT_TRUE(back.groove) << back.problem;
        EXPECT_EQ(*back.groove, *groove);
    }
    for (const char* name : {"Straight", "Shuffle", "Laid-back backbeat", "Pushed"})
        EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_EQ(GrooveLibrary::find(" swing 16THS 62% "), GrooveLibrary::find("Swing 16ths 62%"));
    EXPECT_EQ(GrooveLibrary::find("Swing 8ths 50%"), nullptr);

    // The lay-back moves only the backbeat; the push every note but the one.
    const auto* laidBack = GrooveLibrary::find("Laid-back backbeat")->find(4, 4);
    EXPECT_DOUBLE_EQ(laidBack->steps[4].timing, 0.03);
    EXPECT_DOUBLE_EQ(laidBack->steps[12].timing, 0.03);
    EXPECT_DOUBLE_EQ(laidBack->steps[8].timing, 0.0);
    const auto* pushed = GrooveLibrary::find("Pushed")->find(4, 4);
    EXPECT_DOUBLE_EQ(pushed->steps[0].timing, 0.0);
    EXPECT_DOUBLE_EQ(pushed->steps[6].timing, -0.02);
}
