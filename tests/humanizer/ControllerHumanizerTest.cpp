/*
 * Checks the two controller humanizers, chosen by the "type" parameter values 2 and 3, through a
 * processor harness that plays one block per call at a given quarter-note position. expressionOf
 * pulls the channel-1 controller-11 value written at sample 0. playAt moves the play head to a
 * position, with bar starts every four quarter notes. Type 2 lowers expression while a note is
 * held and draws a random offset when none is held, and type 3 follows a two-bar table keyed by
 * position in its cycle. Each harness keeps state across calls, so the order and spacing of blocks
 * are part of what each test checks.
 */
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/ReferenceDraw.h"
#include "humanizer/GrooveTableLookup.h"
#include "humanizer/PolyphonicCCEvents.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// The block's added expression value (the controller-11 message at sample 0).
std::optional<int> expressionOf(const juce::MidiBuffer& out)
{
    // Stays empty when no matching message exists, so callers can tell a missing message from a
    // value. If several messages match, the last one wins.
    std::optional<int> value;
    for (const auto& event : eventsOf(out))
        if (event.bytes.size() == 3 && event.bytes[0] == 0xB0 && event.bytes[1] == 11 &&
            event.samplePosition == 0)
            value = event.bytes[2];
    return value;
}

juce::MidiBuffer playAt(ProcessorHarness& harness, double ppq, const juce::MidiBuffer& midi = {})
{
    // The bar start assumes four quarter notes per bar: ppq 9.0 gives a bar start of 8.0. Tests
    // that change the signature still call this, so the bar start stays on that grid.
    harness.playHead.playing(true).ppq(ppq).lastBarStart(std::floor(ppq / 4.0) * 4.0);
    return harness.run(midi);
}
} // namespace

// Each case uses a fresh harness. One block at ppq 0 starts note 40, then one block at heldFor
// with no input reports the expression for that holding time. Intensity 5 held for 6 quarter notes
// expects 0, the floor of the controller range, while holding for 0 or 0.4 still expects the full
// 127.
TEST(BassHumanizer, ExpressionFallsWhileANoteIsHeld)
{
    const struct
    {
        float intensity;
        double heldFor;
        int expected;
    } cases[] = {
        {1.8f, 0.0, 127}, {1.0f, 1.2, 116}, {1.0f, 9.0, 51}, {5.0f, 6.0, 0}, {1.8f, 0.4, 127}};
    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.setParameter("type", 2.0f);
        harness.setParameter("intensity", c.intensity);
        MidiBuilder noteOn;
        noteOn.add(MidiBuilder::noteOn(40, 90), 0);
        // A note that began inside this block has sounded for 0.
        EXPECT_EQ(expressionOf(playAt(harness, 0.0, noteOn.buffer)), 127);
        // Exactly one event is expected, because a block with no input holds only the added
        // expression message.
        const auto out = playAt(harness, c.heldFor);
        EXPECT_EQ(expressionOf(out), c.expected) << "held " << c.heldFor;
        EXPECT_EQ(out.getNumEvents(), 1);
    }
}

TEST(BassHumanizer, NoteOffReleasesEveryEntryOfItsNumber)
{
    ProcessorHarness harness;
    harness.setParameter("type", 2.0f);
    harness.setParameter("intensity", 1.0f);
    MidiBuilder twice;
    // Two note-ons of pitch 40 make two held entries. The single note-off below must drop both, or
    // the block at ppq 3.0 would still see a held note and report less than 127.
    twice.add(MidiBuilder::noteOn(40, 90), 0).add(MidiBuilder::noteOn(40, 80), 10);
    playAt(harness, 0.0, twice.buffer);
    MidiBuilder off;
    off.add(MidiBuilder::noteOff(40), 0);
    playAt(harness, 1.2, off.buffer);
    EXPECT_EQ(expressionOf(playAt(harness, 3.0)), 127);
}

TEST(BassHumanizer, RandomOffsetIsDrawnWhileNothingIsHeld)
{
    // Only the monophonic seed matters here. The reference engine is built from it, so the test
    // can replay the processor's draws.
    const EngineSeeds seeds{1, 2, 77, 4, 5};
    ProcessorHarness harness(seeds);
    harness.setParameter("type", 2.0f);
    harness.setParameter("randomness", 1.0f); // offset in [0, 8]
    std::mt19937 reference(seeds.monophonic);
    // Nothing is held in any block, so each block must use exactly one draw, in the same sequence
    // as the reference engine.
    for (int block = 0; block < 30; ++block)
        EXPECT_EQ(expressionOf(playAt(harness, block * 0.1)),
                  127 - (int)referenceDraw(reference, 8));
}

TEST(PadHumanizer, TwoBarSwellAndItsRestarts)
{
    // 600-sample blocks at 48 kHz and 120 bpm are 0.025 quarter notes long.
    ProcessorHarness harness({1, 2, 3, 4, 5}, 48000.0, 600);
    harness.setParameter("type", 3.0f);
    // Block n sits at n * 0.025 quarter notes, so block 160 is ppq 4.0 and block 320 is ppq 8.0.
    std::map<int, int> valueAtBlock;
    for (int block = 0; block <= 330; ++block)
    {
        const auto value = expressionOf(playAt(harness, block * 0.025));
        ASSERT_TRUE(value.has_value()) << "block " << block;
        valueAtBlock[block] = *value;
    }
    // Each value is 127 plus the table entry times the default intensity, truncated toward zero:
    // -37 * 1.8 = -66.6 becomes -66, giving 61.
    EXPECT_EQ(valueAtBlock[0], 61);    // rel 0.0: -37 at 1.8
    EXPECT_EQ(valueAtBlock[140], 124); // rel 3.5: -2
    EXPECT_EQ(valueAtBlock[160], 124); // rel 4.0: -2
    EXPECT_EQ(valueAtBlock[100], 106); // rel 2.5: -12 at 1.8 is -21.6
    EXPECT_EQ(valueAtBlock[320], 61);  // rel 8.0: a new cycle
    EXPECT_EQ(valueAtBlock[330], 61);  // ... whose first slot lasts half a quarter note
}

TEST(PadHumanizer, TimeSignatureChangeRestartsWithTheNewTable)
{
    ProcessorHarness harness({1, 2, 3, 4, 5}, 48000.0, 600);
    harness.setParameter("type", 3.0f);
    // Sixty blocks take the swell up to ppq 1.475 under 4/4 before the signature changes.
    for (int block = 0; block < 60; ++block)
        playAt(harness, block * 0.025);
    harness.playHead.signature(3, 4);
    // -27 * 1.8 = -48.6 truncates to -48. Getting the first 3/4 entry at ppq 1.5 shows the cycle
    // restarted rather than carrying on from its 4/4 position.
    EXPECT_EQ(expressionOf(playAt(harness, 60 * 0.025)), 127 - 48); // 3/4 starts at -27
}

// Large host buffers must not look like jumps: the swell follows the table at
// every block size, and a loop or a first block still restarts it.
TEST(PadHumanizer, SwellSurvivesLargeBlocks)
{
    for (const int blockSize : {512, 4096, 8192})
    {
        SCOPED_TRACE(blockSize);
        ProcessorHarness harness({1, 2, 3, 4, 5}, 48000.0, blockSize);
        harness.setParameter("type", 3.0f);
        // This is the number of quarter notes per block. Positions below step by exactly this
        // much, so the harness sees unbroken playback.
        const double length = harness.blockLengthInQuarterNotes();
        const auto& table = PolyphonicFourByFourCCEvents::ccDifferenceValues;
        // Mirrors the processor: it takes the half-step slot for rel, scales it by 1.8 and
        // truncates. It dereferences the key, so rel must stay below 8, which the restart check
        // below ensures for every call.
        const auto expectedAt = [&](double rel)
        {
            const auto key = GrooveTableLookup::halfStepSlotKey(table, rel);
            return 127 + (int)((float)key->second * 1.8f);
        };

        double cycleStart = 0.0;
        std::set<int> seen;
        int restarts = 0;
        for (int block = 0; block * length < 24.0; ++block)
        {
            const double cur = block * length;
            // A cycle restarts at the first block at least 8 quarter notes past the current start,
            // not at exactly 8. With large blocks, cycleStart therefore drifts to block
            // boundaries, and the expected values follow that drift.
            if (cur - cycleStart >= 8.0)
            {
                cycleStart = cur;
                ++restarts;
            }
            const auto value = expressionOf(playAt(harness, cur));
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, expectedAt(cur - cycleStart)) << "block " << block;
            seen.insert(*value);
        }
        // Positions stay below 24, so restarts happen only near 8 and near 16. At least six
        // distinct values show the table was followed rather than held on one entry.
        EXPECT_EQ(restarts, 2);
        EXPECT_GE(seen.size(), 6u);

        // The host loops back a bar: the cycle restarts there.
        const double jumpTo = 24.0 - 4.0 + length * 3;
        EXPECT_EQ(expressionOf(playAt(harness, jumpTo)), 61);
        EXPECT_EQ(expressionOf(playAt(harness, jumpTo + length)), expectedAt(length));
    }
}

TEST(PadHumanizer, FirstBlockAnywhereStartsACycle)
{
    for (const int blockSize : {512, 4096})
    {
        ProcessorHarness harness({1, 2, 3, 4, 5}, 48000.0, blockSize);
        harness.setParameter("type", 3.0f);
        // 37.3 is mid-bar and mid-cycle, yet the first block a harness plays still reports the
        // cycle's opening value, 61.
        EXPECT_EQ(expressionOf(playAt(harness, 37.3)), 61);
    }
}

TEST(ControllerHumanizers, BlockEventsStayAndTheMessageGoesAfterThoseAtZero)
{
    // Type 2 gives 127 because its note starts in this block. Type 3 gives 61, the opening value
    // of the pad swell.
    for (const auto [type, value] : {std::pair{2.0f, 127}, std::pair{3.0f, 61}})
    {
        ProcessorHarness harness;
        harness.setParameter("type", type);
        MidiBuilder in;
        in.add(MidiBuilder::cc(1, 5), 0)
            .add(MidiBuilder::noteOn(40, 90), 0)
            .add(MidiBuilder::noteOff(41), 300);
        const auto out = eventsOf(playAt(harness, 0.0, in.buffer));
        const auto original = eventsOf(in.buffer);
        // Input events keep their places, and the added message is the only new one. It follows
        // the events already at sample 0 and comes before the note-off at 300.
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0].bytes, original[0].bytes);
        EXPECT_EQ(out[1].bytes, original[1].bytes);
        EXPECT_EQ(out[2].bytes, (std::vector<juce::uint8>{0xB0, 11, (juce::uint8)value}));
        EXPECT_EQ(out[2].samplePosition, 0);
        EXPECT_EQ(out[3].bytes, original[2].bytes);
        EXPECT_EQ(out[3].samplePosition, 300);
    }
}

// The expression goes to the channels of the notes it shapes: channel 1
// before any note has sounded, the channels of the notes that sound, and
// those of the last notes while nothing sounds.
TEST(ControllerHumanizers, ExpressionFollowsTheNotesChannels)
{
    // Collects the 1-based channel of every controller-11 message at any sample position, so an
    // extra message on a wrong channel shows up in the set.
    const auto channelsOf = [](const juce::MidiBuffer& out)
    {
        std::set<int> channels;
        for (const auto& event : eventsOf(out))
            if (event.bytes.size() == 3 && (event.bytes[0] & 0xF0) == 0xB0 && event.bytes[1] == 11)
                channels.insert((event.bytes[0] & 0x0F) + 1);
        return channels;
    };
    for (const float type : {2.0f, 3.0f})
    {
        SCOPED_TRACE(type);
        ProcessorHarness harness;
        harness.setParameter("type", type);
        // Each block advances by one block length, keeping playback unbroken so neither humanizer
        // sees a jump.
        const double step = harness.blockLengthInQuarterNotes();
        // Each row is one block's input and the channels its expression must reach. A released
        // note's channel is kept until new notes sound. With notes on channels 3 and 5 both
        // receive it, and once one ends only the other's channel remains.
        const struct
        {
            std::vector<juce::MidiMessage> in;
            std::set<int> expected;
        } blocks[] = {
            {{}, {1}},
            {{MidiBuilder::noteOn(40, 90, 2)}, {2}},
            {{MidiBuilder::noteOff(40, 2)}, {2}},
            {{}, {2}},
            {{MidiBuilder::noteOn(50, 90, 3), MidiBuilder::noteOn(60, 90, 5)}, {3, 5}},
            {{MidiBuilder::noteOff(50, 3)}, {5}},
        };
        double ppq = 0.0;
        for (const auto& block : blocks)
        {
            MidiBuilder midi;
            for (const auto& m : block.in)
                midi.add(m, 10);
            EXPECT_EQ(channelsOf(playAt(harness, ppq, midi.buffer)), block.expected) << ppq;
            ppq += step;
        }
    }
}
