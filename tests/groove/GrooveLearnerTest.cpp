#include "groove/GrooveLearner.h"
#include "helpers/PerformanceFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct Expected
{
    int numerator, denominator;
    int step; // sixteenth of the bar
    int hits;
    double velocity;
    double timing; // quarter notes
};
} // namespace

// Each learned table holds, per sixteenth, the deviations that were played.
TEST(GrooveLearner, LearnsTheDeviationsThatWerePlayed)
{
    struct Case
    {
        const char* name;
        Performance performance;
        std::vector<Expected> expected;
        std::vector<int> neverPlayed; // sixteenths of 4/4
    };
    // Mean velocity of the eighths: (2 x 110 + 6 x 70) / 8 = 80.
    const Case cases[] = {
        {"straight eighths accented on 2 and 4",
         eighths(4, 0.0),
         {{4, 4, 0, 4, -10.0, 0.0},
          {4, 4, 4, 4, 30.0, 0.0},
          {4, 4, 12, 4, 30.0, 0.0},
          {4, 4, 2, 4, -10.0, 0.0}},
         {1, 3, 5, 7, 9, 11, 13, 15}},
        // Swung 2:1, off-beats a third of a beat late: nearer the next
        // sixteenth than their own eighth, and still learned as the eighth.
        {"eighths swung 2:1",
         eighths(4, 1.0 / 6.0),
         {{4, 4, 2, 4, -10.0, 1.0 / 6.0},
          {4, 4, 14, 4, -10.0, 1.0 / 6.0},
          {4, 4, 0, 4, -10.0, 0.0}},
         {1, 3, 5, 7, 9, 11, 13, 15}},
        {"a tempo change leaves the places in the bar as they are",
         eighths(4, 1.0 / 6.0).tempo(0.0, 100.0).tempo(6.0, 140.0),
         {{4, 4, 6, 4, -10.0, 1.0 / 6.0}, {4, 4, 4, 4, 30.0, 0.0}},
         {}},
        // 90 bpm, snare on 2 and 4 20 ms late (0.03 of a quarter note), over
        // sixteenth hats that are on time.
        {"a laid-back snare over sixteenth hats",
         []
         {
             Performance p;
             p.tempo(0.0, 90.0);
             for (int bar = 0; bar < 2; ++bar)
                 for (int s = 0; s < 16; ++s)
                 {
                     if (s % 8 == 4)
                         p.hit(bar * 4.0 + s * 0.25 + 0.03, 38, 100);
                     else
                         p.hit(bar * 4.0 + s * 0.25, 42, 60);
                 }
             return p;
         }(),
         // Mean velocity: (4 x 100 + 28 x 60) / 32 = 65.
         {{4, 4, 4, 2, 35.0, 0.03}, {4, 4, 12, 2, 35.0, 0.03}, {4, 4, 5, 2, -5.0, 0.0}},
         {}},
        // Two bars of 3/4 in quarters, then two of 6/8 in eighths.
        {"3/4 then 6/8",
         []
         {
             Performance p;
             p.meter(0.0, 3, 4).meter(6.0, 6, 8);
             for (int bar = 0; bar < 2; ++bar)
                 for (int beat = 0; beat < 3; ++beat)
                     p.hit(bar * 3.0 + beat, 36, beat == 0 ? 120 : 80);
             for (int bar = 0; bar < 2; ++bar)
                 for (int eighth = 0; eighth < 6; ++eighth)
                     p.hit(6.0 + bar * 3.0 + eighth * 0.5, 42, eighth % 3 == 0 ? 100 : 70);
             return p;
         }(),
         // Mean: (2 x 120 + 4 x 80 + 4 x 100 + 8 x 70) / 18 = 84.444.
         {{3, 4, 0, 2, 120 - 1520.0 / 18, 0.0},
          {3, 4, 4, 2, 80 - 1520.0 / 18, 0.0},
          {6, 8, 6, 2, 100 - 1520.0 / 18, 0.0},
          {6, 8, 2, 2, 70 - 1520.0 / 18, 0.0}},
         {}},
        // Channel 10 is the drums: a bass line on channel 1 is left out.
        {"channel 10 only",
         [&]
         {
             auto p = eighths(2, 0.0);
             for (int beat = 0; beat < 8; ++beat)
                 p.hit(beat + 0.1, 40, 20, 1);
             return p;
         }(),
         {{4, 4, 4, 2, 30.0, 0.0}, {4, 4, 0, 2, -10.0, 0.0}},
         {1, 3, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = c.performance.learn();
        ASSERT_TRUE(result.groove.has_value()) << result.problem;
        const auto& groove = *result.groove;
        EXPECT_EQ(groove.name, "performance");
        for (const auto& e : c.expected)
        {
            const auto* meter = groove.find(e.numerator, e.denominator);
            ASSERT_NE(meter, nullptr) << e.numerator << "/" << e.denominator;
            ASSERT_EQ((int)meter->steps.size(),
                      (int)std::lround(e.numerator * 16.0 / e.denominator));
            const auto& step = meter->steps[(std::size_t)e.step];
            SCOPED_TRACE(e.step);
            EXPECT_EQ(step.hits, e.hits);
            // Learned to a thousandth of a step.
            EXPECT_NEAR(step.velocity, e.velocity, 1e-3);
            EXPECT_NEAR(step.timing, e.timing, 1e-3);
        }
        for (const int never : c.neverPlayed)
            EXPECT_EQ(groove.find(4, 4)->steps[(std::size_t)never].hits, 0) << never;
    }
}

// Files that teach nothing are refused with the reason, whatever is in them.
TEST(GrooveLearner, RefusesWhatItCannotLearnFrom)
{
    const auto learn = [](const juce::MemoryBlock& data)
    { return GrooveLearner::learn(data.getData(), data.getSize(), "x"); };

    Performance empty;
    empty.tempo(0.0, 120.0);
    EXPECT_EQ(learn(empty.bytes()).problem, "it holds no notes to learn from");

    const juce::MemoryBlock text("not a midi file at all", 22);
    EXPECT_EQ(learn(text).problem, "it is not a MIDI file");

    auto cut = eighths(2, 0.0).bytes();
    cut.setSize(cut.getSize() - 5);
    EXPECT_FALSE(learn(cut).groove.has_value());
    EXPECT_TRUE(learn(cut).problem.isNotEmpty());

    // A running status with nothing before it, inside a whole track.
    const juce::uint8 broken[] = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0x03,
                                  0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0x24, 0x64, 0x00};
    EXPECT_FALSE(learn(juce::MemoryBlock(broken, sizeof(broken))).groove.has_value());

    // A meter of 2^40ths, and one of 100 beats: no groove holds them.
    for (const juce::uint8 meterBytes : {(juce::uint8)40, (juce::uint8)2})
    {
        auto odd = eighths(2, 0.0);
        const juce::uint8 meta[] = {
            0xFF,       0x58, 0x04, meterBytes == 2 ? (juce::uint8)100 : (juce::uint8)4,
            meterBytes, 24,   8};
        odd.track.addEvent(juce::MidiMessage(meta, (int)sizeof(meta), 0.0));
        EXPECT_TRUE(learn(odd.bytes()).problem.contains("meter a groove cannot hold"));
    }

    const auto large = GrooveLearner::learn(cut.getData(), GrooveLearner::maxBytes + 1, "x");
    EXPECT_FALSE(large.groove.has_value());
    EXPECT_TRUE(large.problem.contains("larger"));

    EXPECT_EQ(GrooveLearner::learn(juce::File("/nonexistent/groove.mid")).problem,
              "the file does not exist");
}
