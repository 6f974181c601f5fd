/*
 * Drives the humanizer left at the default type, one block at a time, and checks how it rewrites
 * note-ons. Velocities come from a groove table scaled by intensity, sample positions are shifted
 * by the beat's timing offset and clamped to the block, and random offsets are drawn from
 * separately seeded engines. expectedVelocity restates the velocity arithmetic, so cases can be
 * written as inputs rather than bare numbers. Other events must pass through unchanged, and a
 * shifted note-on may not cross a note-off of its own pitch. The output buffer must also equal one
 * built with addEvent in arrival order.
 */
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/ReferenceDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Plays one block at the given position in a 4/4 bar starting at 0.
juce::MidiBuffer playBlock(ProcessorHarness& harness, double blockPpq, const juce::MidiBuffer& midi)
{
    // Bar starts lie on multiples of 4, so a block at 4.0 or 8.0 is the first beat of a new bar.
    harness.playHead.playing(true).ppq(blockPpq).lastBarStart(std::floor(blockPpq / 4.0) * 4.0);
    return harness.run(midi);
}

std::vector<MidiEvent> noteOnsOf(const juce::MidiBuffer& buffer)
{
    std::vector<MidiEvent> noteOns;
    for (const auto& event : eventsOf(buffer))
        if ((event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] != 0)
            noteOns.push_back(event);
    return noteOns;
}

// Worked case: difference 0, intensity 1.8 and velocity 100 give max(1, 101) + 3.6 = 104.6, scaled
// by 127/128 to 103.8 and rounded to 104. The second clamp keeps b in 1..128 after the random
// offset, so the smallest result is 1 * 127/128 rounded, which is 1.
int expectedVelocity(float difference, float intensity, int velocity, int randomOffset = 0)
{
    float b = std::min(128.0f, std::max(1.0f, difference * intensity + (velocity + 1.0f)) +
                                   2.0f * intensity);
    b = std::min(128.0f, std::max(1.0f, b + (float)randomOffset));
    return juce::jlimit(0, 127, juce::roundToInt(b / 128.0f * 127.0f));
}
} // namespace

TEST(DrumHumanizer, VelocitiesFromTheGrooveTable)
{
    // At 3.75 the table entry is -23. With intensity 5 and velocity 10, -115 + 11 = -104 clamps to
    // 1, the intensity term adds 10 to make 11, and 11 * 127/128 rounds to 11. Intensity 0 leaves
    // only velocity plus one and the scaling, so velocity 1 becomes 2.
    const struct
    {
        double positionInBar;
        int velocity;
        float intensity;
        int expected;
    } cases[] = {{0.0, 100, 1.8f, 104}, {0.25, 100, 1.8f, 73}, {0.0, 127, 1.8f, 127},
                 {0.0, 64, 0.0f, 64},   {0.0, 1, 0.0f, 2},     {3.75, 10, 5.0f, 11}};
    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.setParameter("intensity", c.intensity);
        MidiBuilder in;
        // Channel 10 is used so that the status byte 0x99 can confirm the channel survives.
        in.add(MidiBuilder::noteOn(36, c.velocity, 10), 0);
        const auto out = noteOnsOf(playBlock(harness, c.positionInBar, in.buffer));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].bytes[2], c.expected)
            << "at " << c.positionInBar << " velocity " << c.velocity;
        EXPECT_EQ(out[0].bytes[0], 0x99); // keeps its channel
    }
}

TEST(DrumHumanizer, NoteOnsMoveWithinTheBlock)
{
    // 48 kHz, 512-sample blocks, timing 0.9: beat 1 -90, beat 2 +45, beat 4 +67.
    const struct
    {
        double blockPpq;
        int sample;
        int expected;
    } cases[] = {{0.0, 100, 10}, {0.0, 50, 0}, {3.0, 500, 511}, {1.0, 100, 145}, {2.0, 300, 255}};
    // The shift is applied to the event's sample, then clamped to the block: 50 - 90 lands at 0,
    // and 500 + 67 lands at 511, the block's last sample. The block at 2.0 is beat 3, where 300
    // moves to 255, a shift of -45.
    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        MidiBuilder in;
        in.add(MidiBuilder::noteOn(38, 100), c.sample);
        const auto out = noteOnsOf(playBlock(harness, c.blockPpq, in.buffer));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].samplePosition, c.expected) << "block at " << c.blockPpq;
    }
}

TEST(DrumHumanizer, OtherEventsKeepTheirBytesAndPositions)
{
    ProcessorHarness harness;
    MidiBuilder in;
    in.add(MidiBuilder::cc(7, 99), 3)
        .add(juce::MidiMessage::pitchWheel(1, 9000), 200)
        .add(MidiBuilder::noteOff(42), 300)
        .add(juce::MidiMessage::channelPressureChange(1, 5), 511);
    // Controllers, pitch bend, note-offs and channel pressure all keep their bytes and positions,
    // including the event at the last sample, 511.
    const auto out = eventsOf(playBlock(harness, 0.0, in.buffer));
    const auto expected = eventsOf(in.buffer);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ(out[i].bytes, expected[i].bytes);
        EXPECT_EQ(out[i].samplePosition, expected[i].samplePosition);
    }
}

TEST(DrumHumanizer, ShiftedNoteOnNeverCrossesASamePitchNoteOff)
{
    ProcessorHarness harness;
    // Beat 2 (+45): the note-on at 100 would land at 145, after its own
    // note-off at 120; it stops at 120, still ahead of it.
    MidiBuilder later;
    later.add(MidiBuilder::noteOn(40, 100), 100).add(MidiBuilder::noteOff(40), 120);
    auto out = eventsOf(playBlock(harness, 1.0, later.buffer));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[0], 0x90);
    EXPECT_EQ(out[0].samplePosition, 120);
    EXPECT_EQ(out[1].bytes[0], 0x80);
    EXPECT_EQ(out[1].samplePosition, 120);

    // Beat 1 (-90): the note-on at 100 would land at 10, before the note-off
    // at 60 of the previous hit; it stops at 60, after it.
    MidiBuilder earlier;
    earlier.add(MidiBuilder::noteOff(40), 60).add(MidiBuilder::noteOn(40, 100), 100);
    // The block at 4.0 starts bar two, so beat 1 and its -90 shift apply again.
    out = eventsOf(playBlock(harness, 4.0, earlier.buffer));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[0], 0x80);
    EXPECT_EQ(out[1].bytes[0], 0x90);
    EXPECT_EQ(out[1].samplePosition, 60);

    // Another pitch's note-off does not hold it back.
    MidiBuilder other;
    other.add(MidiBuilder::noteOff(41), 60).add(MidiBuilder::noteOn(40, 100), 100);
    // The block at 8.0 is again beat 1. With nothing holding it back, the note-on moves to 10 and
    // now comes before the other pitch's note-off at 60.
    out = eventsOf(playBlock(harness, 8.0, other.buffer));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[0], 0x90);
    EXPECT_EQ(out[0].samplePosition, 10);
}

TEST(DrumHumanizer, EachHitOfAPitchKeepsItsOwnVelocity)
{
    ProcessorHarness harness;
    MidiBuilder in;
    // Two hits of the same pitch in one block with different velocities: 100 gives 104, and 50
    // gives 50 + 1 + 3.6 = 54.6, scaled to 54. Neither hit takes the other's velocity.
    in.add(MidiBuilder::noteOn(36, 100), 0).add(MidiBuilder::noteOn(36, 50), 5);
    const auto out = noteOnsOf(playBlock(harness, 0.0, in.buffer));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes[2], 104);
    EXPECT_EQ(out[1].bytes[2], expectedVelocity(0.0f, 1.8f, 50));
}

TEST(DrumHumanizer, RandomnessDrawsFromItsOwnEnginesAsTheReferenceDoes)
{
    const struct
    {
        float randomness;
        std::uint32_t velocityN, timingN;
    } cases[] = {{0.25f, 1, 10}, {0.2f, 0, 8}, {2.0f, 8, 80}};
    for (const auto& c : cases)
    {
        const EngineSeeds seeds{11, 22, 33, 44, 55};
        ProcessorHarness harness(seeds);
        harness.setParameter("randomness", c.randomness);
        // Fresh engines seeded like the processor's drum engines let the test replay both streams
        // in step: one velocity draw and one timing draw per hit.
        std::mt19937 velocityEngine(seeds.drumVelocity), timingEngine(seeds.drumTiming);

        for (int block = 0; block < 20; ++block)
        {
            MidiBuilder in;
            in.add(MidiBuilder::noteOn(36, 100), 256);
            // Each block starts a bar, so the hit is on beat 1 with its -90-sample shift and the
            // same table difference as the 104 case above.
            const auto out = noteOnsOf(playBlock(harness, 4.0 * block, in.buffer));
            ASSERT_EQ(out.size(), 1u);

            const int velocityOffset =
                (int)referenceDraw(velocityEngine, 2 * c.velocityN) - (int)c.velocityN;
            const int shift =
                -90 - (int)c.timingN + (int)referenceDraw(timingEngine, 2 * c.timingN);
            EXPECT_EQ(out[0].bytes[2],
                      expectedVelocity(0.0f, 1.8f, 100, c.velocityN > 0 ? velocityOffset : 0));
            // The shift is -90 plus a value in [-timingN, timingN], added to sample 256 and
            // clamped to 0..511. With timingN 80 the note can land anywhere from 86 to 246.
            EXPECT_EQ(out[0].samplePosition, juce::jlimit(0, 511, 256 + shift)) << c.randomness;
        }
    }
}

TEST(DrumHumanizer, WideRandomnessNeverTurnsAHitIntoANoteOff)
{
    // Intensity 0 removes the table and intensity terms, so only the wide random offsets move
    // velocities 1 and 2 toward 0.
    ProcessorHarness harness;
    harness.setParameter("randomness", 5.0f);
    harness.setParameter("intensity", 0.0f);
    for (int block = 0; block < 200; ++block)
    {
        MidiBuilder in;
        in.add(MidiBuilder::noteOn(36, 1), 10).add(MidiBuilder::noteOn(37, 2), 20);
        const auto out = noteOnsOf(playBlock(harness, 0.25 * block, in.buffer));
        // Both note-ons must survive every block, because noteOnsOf drops velocity-0 messages and
        // a hit turned into a note-off would lower the count.
        ASSERT_EQ(out.size(), 2u);
        for (const auto& event : out)
            EXPECT_GE(event.bytes[2], 1);
    }
}

// The drum pass writes its output buffer in one go. It must hold exactly what
// the framework's own addEvent, called in arrival order, would have built
// from the same events at the same positions: same order, same bytes.
TEST(DrumHumanizer, OutputBufferIsTheOneAddEventWouldBuild)
{
    ProcessorHarness harness;
    // High timing and randomness move events by large amounts, which exercises reordering within
    // the buffer.
    harness.setParameter("timing", 5.0f);
    harness.setParameter("randomness", 3.0f);
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round)
    {
        // Distinct events, so each output event names its input; many share a position.
        MidiBuilder in;
        std::vector<std::vector<juce::uint8>> arrival;
        for (int i = 0; i < 40; ++i)
        {
            // There are only eight positions, multiples of 64 from 0 to 448, so many of the 40
            // events share a sample.
            const int at = (int)(random() % 8) * 64;
            // Controllers get number 1 + i and note-ons get pitch 20 + i, so the first two bytes
            // identify each input. Note-on velocities stay in 1..126, so none starts as a
            // note-off.
            const auto message = i % 3 == 0
                                     ? MidiBuilder::cc(1 + i, (int)(random() % 128))
                                     : MidiBuilder::noteOn(20 + i, 1 + (int)(random() % 126));
            in.add(message, at);
        }
        for (const auto& event : eventsOf(in.buffer))
            arrival.push_back(event.bytes);

        const auto out = playBlock(harness, round * 0.25, in.buffer);
        std::vector<std::pair<std::size_t, MidiEvent>> byArrival;
        for (const auto& event : eventsOf(out))
        {
            // Only status and number are matched, since the humanizer may change the velocity
            // byte.
            const auto key = std::vector<juce::uint8>(event.bytes.begin(), event.bytes.begin() + 2);
            const auto it =
                std::find_if(arrival.begin(), arrival.end(),
                             [&](const auto& bytes)
                             { return std::equal(key.begin(), key.end(), bytes.begin()); });
            ASSERT_NE(it, arrival.end());
            byArrival.emplace_back((std::size_t)(it - arrival.begin()), event);
        }
        // Indices are distinct, so sorting by arrival gives one order. addEvent places an event
        // after any already at its position, so replaying in that order fixes how same-position
        // events must be ordered.
        std::sort(byArrival.begin(), byArrival.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        juce::MidiBuffer expected;
        for (const auto& [index, event] : byArrival)
            expected.addEvent(event.bytes.data(), (int)event.bytes.size(), event.samplePosition);
        // Comparing raw buffer data checks order, positions and bytes at once.
        ASSERT_EQ(out.data, expected.data) << "round " << round;
    }
}
