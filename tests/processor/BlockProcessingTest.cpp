/*
 * Exercises the processor's block path through ProcessorHarness: what leaves processBlock (silent
 * audio, MIDI that stays inside the block and in range), how transport changes and host values are
 * taken up, and what ends up in the take. Helpers build MIDI with MidiBuilder, compare buffers
 * event by event and count observer notifications. Each test sets parameters and the fake play
 * head before a run. Takes are read only after a stopped block followed by settle, which lets the
 * message thread take the recorded run. playSections drives loops as a looping host does, jumping
 * back without a stop.
 */
#include "helpers/MessagePump.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace
{
// Counts every notification so a test can compare it with the number of transport changes it
// caused.
struct CountingObserver : IStateObserver
{
    void onStateChange() override { ++count; }
    int count = 0;
};

// Fills every channel with a constant 0.5, so any sample the processor leaves untouched shows up
// as non-zero.
void fillWithNoise(juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill(audio.getWritePointer(channel), 0.5f,
                                          audio.getNumSamples());
}

bool isSilent(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample(channel, i) != 0.0f)
                return false;
    return true;
}

// A note-on at sample 10, a controller at 200 and its note-off at 300, all inside one block.
MidiBuilder someMidi()
{
    MidiBuilder midi;
    midi.add(MidiBuilder::noteOn(60, 100), 10)
        .add(MidiBuilder::cc(1, 64), 200)
        .add(MidiBuilder::noteOff(60), 300);
    return midi;
}

// Compares in order, byte for byte and sample for sample; the ASSERT on size leaves only this
// helper, so a size mismatch skips the per-event checks.
void expectSameEvents(const juce::MidiBuffer& a, const juce::MidiBuffer& b)
{
    const auto x = eventsOf(a), y = eventsOf(b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_EQ(x[i].bytes, y[i].bytes);
        EXPECT_EQ(x[i].samplePosition, y[i].samplePosition);
    }
}
} // namespace

TEST(BlockProcessing, OutputIsAlwaysSilent)
{
    ProcessorHarness harness;
    // Stopped, start, still playing and stop again, so every transport edge is checked for
    // silence.
    for (const bool playing : {false, true, true, false})
    {
        harness.playHead.playing(playing);
        fillWithNoise(harness.audio);
        auto midi = someMidi().buffer;
        harness.processor.processBlock(harness.audio, midi);
        EXPECT_TRUE(isSilent(harness.audio));
    }
}

TEST(BlockProcessing, StoppedTransportPassesMidiThroughAndRecordsNothing)
{
    ProcessorHarness harness;
    const auto in = someMidi().buffer;
    expectSameEvents(harness.run(in), in);
    EXPECT_FALSE(harness.processor.getMidiRecorder().hasRecordedEvents());
}

TEST(BlockProcessing, NoPlayHeadOrNoPositionChangesNothing)
{
    ProcessorHarness harness;
    harness.playHead.noPosition();
    const auto in = someMidi().buffer;
    expectSameEvents(harness.run(in), in);

    // A null play head must behave like a play head with no position: MIDI passes unchanged and
    // nothing is recorded.
    harness.processor.setPlayHead(nullptr);
    expectSameEvents(harness.run(in), in);
    EXPECT_FALSE(harness.processor.getState().isPlaying);
    EXPECT_FALSE(harness.processor.getMidiRecorder().hasRecordedEvents());

    // Playing, then the position vanishes: the music goes on from where it
    // was, humanized and recorded like any other block.
    harness.processor.setPlayHead(&harness.playHead);
    harness.playHead.playing(true).ppq(0.0);
    harness.run(in);
    const auto recorded = harness.processor.getMidiRecorder().getRecordedEvents().size();
    harness.playHead.noPosition();
    const auto out = eventsOf(harness.run(in));
    EXPECT_TRUE(harness.processor.getState().isPlaying);
    // The same events again; the run's tempo and time signature were
    // recorded once, at its start.
    EXPECT_EQ(harness.processor.getMidiRecorder().getRecordedEvents().size(), 2 * recorded - 2);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[0].bytes, eventsOf(in)[0].bytes) << "the note-on keeps its velocity";
}

TEST(BlockProcessing, EmptyPlayingBlockPerType)
{
    const struct
    {
        float type;
        int events;
    } cases[] = {{1.0f, 0}, {2.0f, 1}, {3.0f, 1}};
    // Expected extra events in an empty playing block: none for type 1, one for types 2 and 3.
    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.setParameter("type", c.type);
        harness.playHead.playing(true);
        const auto out = harness.run(juce::MidiBuffer());
        EXPECT_EQ(out.getNumEvents(), c.events);
    }
}

TEST(BlockProcessing, EveryTransportChangeNotifiesOnce)
{
    ProcessorHarness harness;
    CountingObserver observer;
    harness.processor.getState().addObserver(&observer);

    const bool transport[] = {false, true, true, true, false, false, true, false};
    // With this sequence, starting from stopped, playing flips four times: on, off, on, off.
    int changes = 0;
    bool previous = false;
    for (const bool playing : transport)
    {
        harness.playHead.playing(playing);
        harness.run(juce::MidiBuffer()); // no MIDI at all: still notified
        changes += playing != previous;
        previous = playing;
    }
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(observer.count, changes);
    harness.processor.getState().removeObserver(&observer);
}

TEST(BlockProcessing, SwitchingTypeWhilePlayingTakesEffectNextBlock)
{
    ProcessorHarness harness;
    harness.playHead.playing(true).ppq(0.0);
    MidiBuilder hit;
    hit.add(MidiBuilder::noteOn(36, 100), 100).add(MidiBuilder::noteOff(36), 400);
    EXPECT_EQ(eventsOf(harness.run(hit.buffer))[0].samplePosition, 10);

    // The first block used the default type; the change applies from the next block, which puts a
    // controller message ahead of the notes and leaves the note-on at its incoming sample.
    harness.setParameter("type", 2.0f);
    harness.playHead.ppq(4.0);
    const auto out = eventsOf(harness.run(hit.buffer));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].bytes, (std::vector<juce::uint8>{0xB0, 11, 127}));
    EXPECT_EQ(out[1].bytes, (std::vector<juce::uint8>{0x90, 36, 100}));
    EXPECT_EQ(out[1].samplePosition, 100);
}

TEST(BlockProcessing, HostileHostValuesKeepTheLastValidOnes)
{
    ProcessorHarness harness;
    auto& state = harness.processor.getState();
    // Establishes valid values first, so the later bad ones have something to fall back on.
    harness.playHead.playing(true).bpm(90.0).signature(3, 4).ppq(0.0);
    harness.run(juce::MidiBuffer());
    ASSERT_EQ(state.bpm, 90.0);

    const double nan = std::nan("");
    harness.playHead.bpm(nan).signature(4, 0);
    harness.run(juce::MidiBuffer());
    harness.playHead.bpm(-5.0).signature(0, 0);
    harness.run(juce::MidiBuffer());
    harness.playHead.bpm(0.0).signature(-3, 4);
    harness.run(juce::MidiBuffer());
    EXPECT_EQ(state.bpm, 90.0);
    EXPECT_EQ(state.timeSignature, (TimeSignature{3, 4, 3.0}));

    // A position that is not finite counts as absent: events count from 0.
    harness.playHead.bpm(120.0)
        .signature(4, 4)
        .ppq(std::numeric_limits<double>::infinity())
        .lastBarStart(nan);
    harness.run(someMidi().buffer);
    for (const auto& event : harness.processor.getMidiRecorder().getRecordedEvents())
        EXPECT_TRUE(std::isfinite(event.ppqPosition) && std::isfinite(event.positionInBar));

    // A NaN or zero sample rate is ignored, so the rate prepared earlier, 48000, is kept.
    harness.processor.prepareToPlay(nan, 512);
    harness.processor.prepareToPlay(0.0, 512);
    EXPECT_EQ(state.sampleRate, 48000.0);
}

// Whatever bytes and positions a host sends, the output stays in range.
TEST(BlockProcessing, RandomMidiNeverEscapesTheBlockOrTheRanges)
{
    // A fixed seed makes a failing block reproducible by its number.
    std::mt19937 random(99);
    ProcessorHarness harness({7, 8, 9, 10, 11});
    harness.setParameter("randomness", 5.0f);
    harness.setParameter("timing", 5.0f);
    harness.setParameter("intensity", 5.0f);

    // MIDI message length by status nibble: 3 for note off, note on, poly pressure, controller and
    // pitch bend, 2 for program change and channel pressure; system messages are built separately.
    const int lengths[] = {3, 3, 3, 3, 2, 2, 3, 0}; // by status nibble 0x8..0xF
    for (int block = 0; block < 4000; ++block)
    {
        // The type cycles every 50 blocks: blocks 0 to 49 use type 1, 50 to 99 type 2, 100 to 149
        // type 3, then it repeats.
        harness.setParameter("type", 1.0f + (float)(block / 50 % 3));
        // About one block in twenty is stopped. Positions range from -10 to 989.99 quarter notes,
        // tempos from 20 to 319, numerators from 1 to 13 and denominators 1, 2, 4, 8 or 16.
        harness.playHead.playing(random() % 20 != 0)
            .ppq((double)(random() % 100000) / 100.0 - 10.0)
            .lastBarStart((double)(random() % 1000) / 10.0)
            .bpm(20.0 + random() % 300)
            .signature(1 + (int)(random() % 13), 1 << (random() % 5));

        juce::MidiBuffer in;
        for (int n = (int)(random() % 40); n > 0; --n)
        {
            std::vector<juce::uint8> bytes;
            // Status bytes span 0x80 to 0xFF, covering every channel message and every system
            // message.
            const auto status = (juce::uint8)(0x80 | (random() % 0x80));
            const int nibble = status >> 4;
            if (status == 0xF0)
            {
                bytes.push_back(0xF0);
                for (int k = (int)(random() % 30); k > 0; --k)
                    bytes.push_back((juce::uint8)(random() % 0x80));
                bytes.push_back(0xF7);
            }
            else if (nibble == 0xF)
            {
                // Message lengths of the system statuses, indexed by the low nibble.
                const int systemLength[] = {1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
                bytes.push_back(status == 0xFF ? 0xFE : status); // no meta events from a MIDI port
                for (int k = 1; k < systemLength[status & 0x0F]; ++k)
                    bytes.push_back((juce::uint8)random());
            }
            else
            {
                bytes.push_back(status);
                for (int k = 1; k < lengths[nibble - 8]; ++k)
                    bytes.push_back((juce::uint8)random()); // data bytes may be out of range
            }
            // Sample positions 0 to 511 all fall inside the 512-sample block, so anything outside
            // that range in the output was moved there by the processor.
            in.addEvent(bytes.data(), (int)bytes.size(), (int)(random() % 512));
        }

        const auto out = harness.run(static_cast<const juce::MidiBuffer&>(in));
        int noteOnsIn = 0, noteOnsOut = 0;
        // Only note-ons with a non-zero velocity count, since a note-on with velocity 0 is a
        // note-off in MIDI.
        for (const auto metadata : in)
            noteOnsIn += metadata.numBytes >= 3 && (metadata.data[0] & 0xF0) == 0x90 &&
                         metadata.data[2] != 0;
        for (const auto metadata : out)
        {
            ASSERT_GE(metadata.samplePosition, 0);
            ASSERT_LT(metadata.samplePosition, 512);
            if (metadata.numBytes >= 3 && (metadata.data[0] & 0xF0) == 0x90 &&
                metadata.data[2] != 0)
                ++noteOnsOut;
        }
        ASSERT_EQ(noteOnsOut, noteOnsIn) << "block " << block;
        const bool addsController = harness.processor.getState().isPlaying &&
                                    harness.processor.getState().getSelectedHumanizerType() != 1;
        // Bass and Pad add one expression message for each channel whose
        // notes it shapes.
        const int added = out.getNumEvents() - in.getNumEvents();
        // One expression message per shaped channel, so at most 16 are added, and at least one
        // whenever a playing block has a controller-adding type.
        if (addsController)
            ASSERT_TRUE(added >= 1 && added <= 16) << "block " << block << ": " << added;
        else
            ASSERT_EQ(added, 0) << "block " << block;
    }
}

// Pressing play to listen, with nothing coming in, must not cost the take;
// a run with host MIDI but no note-on still replaces it.
TEST(BlockProcessing, RunWithoutHostMidiKeepsTheTakeInEveryMode)
{
    for (const float type : {1.0f, 2.0f, 3.0f})
    {
        SCOPED_TRACE(type);
        ProcessorHarness harness;
        harness.setParameter("type", type);
        auto& state = harness.processor.getState();

        harness.playHead.playing(true);
        // Four notes half a quarter note apart, each in its own block, give the reference take of
        // four notes.
        for (int i = 0; i < 4; ++i)
        {
            harness.playHead.ppq(i * 0.5);
            harness.run(MidiBuilder()
                            .add(MidiBuilder::noteOn(60 + i, 100), 0)
                            .add(MidiBuilder::noteOff(60 + i), 200)
                            .buffer);
        }
        harness.playHead.playing(false);
        harness.run({});
        ASSERT_TRUE(harness.settle());
        ASSERT_EQ(state.notes.size(), 4u);

        // Play and stop with no input: our own expression messages do not count.
        harness.playHead.playing(true).ppq(8.0);
        harness.run({});
        harness.run({});
        harness.playHead.playing(false);
        harness.run({});
        ASSERT_TRUE(harness.settle());
        EXPECT_EQ(state.notes.size(), 4u);
        EXPECT_FALSE(harness.processor.getMidiRecorder().hasRecordedEvents());

        // Host MIDI without a note-on makes a take with no notes.
        harness.playHead.playing(true).ppq(16.0);
        harness.run(MidiBuilder().add(MidiBuilder::cc(1, 64), 5).buffer);
        harness.playHead.playing(false);
        harness.run({});
        ASSERT_TRUE(harness.settle());
        EXPECT_TRUE(state.notes.empty());
        EXPECT_FALSE(state.events.empty());
    }
}

namespace
{
// Plays sections through the harness as a looping host does: each section
// block by block, then a jump to the next one's start without stopping. The
// 8 notes of a 2-quarter-note section sit every quarter of a beat; a note's
// velocity says which section it was played in.
void playSections(ProcessorHarness& harness, const std::vector<std::pair<double, double>>& sections)
{
    // Each run covers one block length, so a section is split into as many blocks as fit before
    // its end.
    const double length = harness.blockLengthInQuarterNotes();
    harness.playHead.playing(true);
    for (std::size_t pass = 0; pass < sections.size(); ++pass)
    {
        const auto [from, to] = sections[pass];
        // The 1e-9 margin keeps rounding error in start from adding one extra block at the
        // section's end.
        for (double start = from; start < to - 1e-9; start += length)
        {
            juce::MidiBuffer midi;
            for (int i = 0; i < 64; ++i)
            {
                // Notes fall every quarter of a beat from 0 to 15.75, each lasting 0.2; only the
                // ones that start or end inside both this block and the section are added.
                const double on = i * 0.25, off = on + 0.2;
                const auto sampleOf = [&](double t)
                { return (int)std::floor((t - start) / length * harness.blockSize); };
                if (on >= start && on < start + length && on < to)
                    midi.addEvent(MidiBuilder::noteOn(60 + i % 8, 10 + (int)pass), sampleOf(on));
                if (off >= start && off < start + length && off < to)
                    midi.addEvent(MidiBuilder::noteOff(60 + i % 8), sampleOf(off));
            }
            // The bar start is found on a four-quarter-note grid: a start of 5.5 gives a bar start
            // of 4.
            harness.playHead.ppq(start).lastBarStart(std::floor(start / 4.0) * 4.0);
            harness.run(midi);
        }
    }
    harness.playHead.playing(false);
    harness.run(juce::MidiBuffer());
    harness.settle();
}
} // namespace

// A looped section becomes one pass in the take, never passes stacked on one
// another; the last complete pass stays when the stop cuts a pass short.
TEST(BlockProcessing, LoopPassesNeverStackInTheTake)
{
    // notes is the size the take must have; pass selects the expected velocity 10 + pass, and -1
    // skips the velocity check.
    const struct
    {
        const char* name;
        std::vector<std::pair<double, double>> sections;
        std::size_t notes;
        int pass; // which section the take holds (-1: several)
    } cases[] = {
        {"one pass", {{0.0, 2.0}}, 8, 0},
        {"two passes", {{0.0, 2.0}, {0.0, 2.0}}, 8, 1},
        {"three passes", {{0.0, 2.0}, {0.0, 2.0}, {0.0, 2.0}}, 8, 2},
        {"stop early in a pass", {{0.0, 2.0}, {0.0, 2.0}, {0.0, 0.6}}, 8, 1},
        {"stop late in a pass", {{0.0, 2.0}, {0.0, 2.0}, {0.0, 1.97}}, 8, 2},
        {"start inside, then loop", {{1.0, 2.0}, {0.0, 2.0}}, 8, 1},
        {"a jump forward is one run", {{0.0, 2.0}, {4.0, 6.0}}, 16, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorHarness harness;
        harness.setParameter("timing", 0.0f);
        harness.setParameter("type", 2.0f); // Bass: velocities and timing pass as played
        playSections(harness, c.sections);
        const auto& notes = harness.processor.getState().notes;

        ASSERT_EQ(notes.size(), c.notes);
        std::set<std::pair<int, long>> seen;
        for (const auto& note : notes)
        {
            // Keys each note by number and start in 1/960 quarter-note steps; a failed insert
            // means one position was recorded twice, which is how stacked passes would show up.
            EXPECT_TRUE(
                seen.insert({note.noteNumber, std::lround(note.startPosition * 960)}).second)
                << "note " << note.noteNumber << " at " << note.startPosition << " twice";
            if (c.pass >= 0)
                EXPECT_EQ(note.velocity, 10 + c.pass);
            // Each note was sent with a length of 0.2 quarter notes; the tolerance allows for
            // rounding to the sample grid.
            EXPECT_NEAR(note.duration, 0.2, 1e-4); // within a sample
        }
    }
}
