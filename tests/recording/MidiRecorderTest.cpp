#include "helpers/MessagePump.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Records blocks straight into the recorder, as the processor does while
// the transport plays (48 kHz, 120 bpm: 24000 samples per quarter note).
class RecorderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.isPlaying = true;
        state.bpm = 120.0;
        state.sampleRate = 48000.0;
        setAmounts(0.0f, 0.0f);
    }

    void setAmounts(float timing, float randomness)
    {
        for (auto [id, value] : {std::pair{"timing", timing}, std::pair{"randomness", randomness}})
        {
            auto* parameter = state.apvts.getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        }
    }

    // One event in its own block, at its ppq position, bar starts on the grid.
    void record(const juce::MidiMessage& message, double ppq)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setPpqPosition(ppq);
        const double bar = state.timeSignature.quarterNotesPerBar;
        position.setPpqPositionOfLastBarStart(std::floor(ppq / bar + 1e-9) * bar);
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        recorder().recordBlock(position, midi);
    }

    void endAt(double ppq)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setPpqPosition(ppq);
        recorder().recordBlock(position, juce::MidiBuffer());
    }

    MidiRecorder& recorder() { return processor.getMidiRecorder(); }

    audio_plugin::AudioPluginAudioProcessor processor{EngineSeeds{1, 2, 3, 4, 42}};
    State& state = processor.getState();
};

void expectNote(const NoteInfo& note, double start, int number, double duration, int velocity)
{
    EXPECT_NEAR(note.startPosition, start, 1e-9);
    EXPECT_EQ(note.noteNumber, number);
    EXPECT_NEAR(note.duration, duration, 1e-9);
    EXPECT_EQ(note.velocity, velocity);
    EXPECT_NEAR(note.endPosition, start + duration, 1e-9);
}
} // namespace

TEST_F(RecorderFixture, TakeStartsAtTheBarOfTheFirstNote)
{
    record(MidiBuilder::cc(1, 10), 2.0);
    record(MidiBuilder::noteOn(60, 100), 5.0);
    record(MidiBuilder::noteOff(60), 5.5);
    record(MidiBuilder::noteOn(62, 90), 6.0);
    endAt(7.0);

    const auto take = recorder().setNotesAndEvents();
    ASSERT_EQ(take.notes.size(), 2u);
    expectNote(take.notes[0], 1.0, 60, 0.5, 100);
    expectNote(take.notes[1], 2.0, 62, 1.0, 90); // no note-off: ends at the last block
    ASSERT_EQ(take.events.size(), 1u);
    EXPECT_DOUBLE_EQ(take.events[0].ppqPosition, -2.0); // before the origin, not clamped
    EXPECT_FALSE(recorder().hasRecordedEvents());
}

TEST_F(RecorderFixture, ShiftsByTheQuarterNoteTables)
{
    setAmounts(1.0f, 0.0f);
    const struct
    {
        int n, d;
        double ppqInBar;
        double expectedShift;
    } cases[] = {
        {4, 4, 0.0, -0.025}, {4, 4, 1.0, 0.0125},  {4, 4, 0.98, -0.025}, {4, 4, 0.99, 0.0125},
        {4, 4, 3.0, 0.0165}, {4, 4, 3.99, -0.025}, {3, 4, 1.0, 0.0165},  {6, 8, 0.5, 0.00625},
        {2, 4, 1.5, 0.0125}, {5, 4, 4.99, -0.025}, {5, 4, 3.5, 0.0165},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d) + " at " +
                     std::to_string(c.ppqInBar));
        state.timeSignature = TimeSignature::fromFraction(c.n, c.d);
        const double bar = state.timeSignature.quarterNotesPerBar;
        // A first note on the bar line fixes the origin at bar 1.
        record(MidiBuilder::noteOn(30, 1), bar);
        record(MidiBuilder::noteOn(60, 100), bar + c.ppqInBar);
        endAt(4 * bar);
        const auto take = recorder().setNotesAndEvents();
        ASSERT_EQ(take.notes.size(), 2u);
        EXPECT_NEAR(take.notes[1].startPosition, std::max(0.0, c.ppqInBar + c.expectedShift), 1e-9);
    }
}

TEST_F(RecorderFixture, NoTimingAndNoRandomnessKeepsPositionsAndTheEngine)
{
    record(MidiBuilder::noteOn(60, 100), 1.3);
    record(MidiBuilder::noteOff(60), 1.7);
    endAt(2.0);
    auto take = recorder().setNotesAndEvents();
    expectNote(take.notes.at(0), 1.3, 60, 0.4, 100);

    // The engine did not advance: the next take draws its first numbers.
    setAmounts(0.0f, 1.0f);
    record(MidiBuilder::noteOn(60, 100), 1.3);
    take = recorder().setNotesAndEvents();
    std::mt19937 reference(42);
    const double a = reference(), b = reference();
    const double u = (a + b * 4294967296.0) * 0x1p-64;
    EXPECT_NEAR(take.notes.at(0).startPosition, 1.3 + 2 * 0.0125 * u - 0.0125, 1e-12);
}

TEST_F(RecorderFixture, RandomnessDrawsTwicePerNoteEventInRecordingOrder)
{
    setAmounts(0.0f, 2.0f);
    record(MidiBuilder::noteOn(60, 100), 4.5);
    record(MidiBuilder::cc(7, 1), 4.6); // draws nothing
    record(MidiBuilder::noteOff(60), 5.5);
    record(MidiBuilder::noteOn(61, 100), 6.5);
    record(MidiBuilder::noteOff(61), 7.5);
    endAt(8.0);
    const auto take = recorder().setNotesAndEvents();

    std::mt19937 reference(42);
    const auto offset = [&reference]
    {
        const double a = reference(), b = reference();
        const double r = 2.0 * 0.0125;
        return 2 * r * ((a + b * 4294967296.0) * 0x1p-64) - r;
    };
    const double on60 = 4.5 + offset(), off60 = 5.5 + offset(), on61 = 6.5 + offset(),
                 off61 = 7.5 + offset();
    ASSERT_EQ(take.notes.size(), 2u);
    expectNote(take.notes[0], on60 - 4.0, 60, off60 - on60, 100);
    expectNote(take.notes[1], on61 - 4.0, 61, off61 - on61, 100);
    EXPECT_NEAR(take.events.at(0).ppqPosition, 0.6, 1e-12);
}

TEST_F(RecorderFixture, PairingRules)
{
    setAmounts(1.0f, 0.0f);
    // A note-off that the shift moves before its note-on is not paired with
    // it: 1.98 -> 1.9925 (+0.0125), 1.985 -> 1.9725 (-0.0125, next beat).
    record(MidiBuilder::noteOn(50, 100), 1.98);
    record(MidiBuilder::noteOff(50), 1.985);
    record(MidiBuilder::noteOff(50), 6.0); // -> 5.9875
    // Overlapping same pitch: the first note ends where the second starts and
    // uses up the note-off; the second one ends at the last block.
    record(MidiBuilder::noteOn(60, 90), 8.0); // -> 7.975
    record(MidiBuilder::noteOn(60, 80), 9.0); // -> 9.0125
    record(MidiBuilder::noteOff(60), 10.0);   // -> 9.9875
    // Two note-offs at the same position: using one uses both.
    record(MidiBuilder::noteOn(70, 70), 12.0); // -> 11.975
    record(MidiBuilder::noteOff(70), 13.0);    // -> 13.0125
    record(MidiBuilder::noteOff(70), 13.0);    // -> 13.0125
    record(MidiBuilder::noteOn(70, 60), 12.5); // -> 12.475
    endAt(15.0);

    const auto take = recorder().setNotesAndEvents();
    ASSERT_EQ(take.notes.size(), 5u);
    expectNote(take.notes[0], 1.9925, 50, 5.9875 - 1.9925, 100);
    expectNote(take.notes[1], 7.975, 60, 9.0125 - 7.975, 90);
    expectNote(take.notes[2], 9.0125, 60, 15.0 - 9.0125, 80);
    expectNote(take.notes[3], 11.975, 70, 12.475 - 11.975, 70);
    expectNote(take.notes[4], 12.475, 70, 15.0 - 12.475, 60);
}

// Notes are matched by channel and key: a part doubled on another channel, or
// two parts sharing keys, never end each other's notes.
TEST_F(RecorderFixture, LayeredPartsKeepEveryNoteAtItsLength)
{
    struct Played
    {
        int channel, key;
        double on, off;
    };
    // A pad's 4-note chords held almost a bar, on channels 1 and 2.
    std::vector<Played> doubledPad;
    for (int bar = 0; bar < 8; ++bar)
        for (int channel : {1, 2})
            for (int key : {60, 64, 67, 71})
                doubledPad.push_back({channel, key, bar * 4.0, bar * 4.0 + 3.96});
    const struct
    {
        const char* name;
        float randomness;
        std::vector<Played> notes;
    } cases[] = {
        {"pad doubled on two channels", 3.0f, doubledPad},
        {"one key on two channels, offs interleaved",
         0.0f,
         {{1, 60, 0.0, 1.0}, {2, 60, 0.5, 1.5}, {1, 60, 2.0, 2.25}, {2, 60, 2.1, 3.0}}},
        {"drum kit and percussion sharing keys",
         1.0f,
         {{10, 38, 0.0, 0.1},
          {11, 38, 0.05, 0.5},
          {10, 42, 0.5, 0.6},
          {11, 42, 0.5, 1.5},
          {10, 38, 1.0, 1.1}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setAmounts(0.0f, c.randomness);
        // Recorded in time order, as a host plays them.
        std::vector<std::pair<double, juce::MidiMessage>> timeline;
        for (const auto& n : c.notes)
        {
            timeline.emplace_back(n.on, MidiBuilder::noteOn(n.key, 100, n.channel));
            timeline.emplace_back(n.off, MidiBuilder::noteOff(n.key, n.channel));
        }
        std::stable_sort(timeline.begin(), timeline.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [ppq, message] : timeline)
            record(message, ppq);
        endAt(40.0);

        const auto take = recorder().setNotesAndEvents();
        ASSERT_EQ(take.notes.size(), c.notes.size());
        // The take's notes follow the note-ons' recording order.
        std::vector<Played> byOn(c.notes);
        std::stable_sort(byOn.begin(), byOn.end(),
                         [](const auto& a, const auto& b) { return a.on < b.on; });
        // Start and end each move by at most the random width.
        const double tolerance = 2.0 * c.randomness * 0.0125 + 1e-9;
        for (std::size_t i = 0; i < byOn.size(); ++i)
        {
            EXPECT_EQ(take.notes[i].channel, byOn[i].channel) << i;
            EXPECT_EQ(take.notes[i].noteNumber, byOn[i].key) << i;
            EXPECT_NEAR(take.notes[i].duration, byOn[i].off - byOn[i].on, tolerance) << i;
        }
    }
}

TEST_F(RecorderFixture, NotesShiftedBeforeTheOriginStartAtIt)
{
    setAmounts(5.0f, 0.0f); // -0.125 on the downbeat
    record(MidiBuilder::noteOn(60, 100), 4.0);
    record(MidiBuilder::noteOff(60), 4.4);
    endAt(5.0);
    const auto take = recorder().setNotesAndEvents();
    EXPECT_EQ(take.notes.at(0).startPosition, 0.0);
}

TEST_F(RecorderFixture, ControllersWithoutNotesKeepTheirAbsolutePositions)
{
    record(MidiBuilder::cc(1, 5), 3.0);
    const juce::uint8 sysex[] = {0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7};
    record(juce::MidiMessage(sysex, (int)sizeof(sysex)), 3.5);
    endAt(4.0);
    const auto take = recorder().setNotesAndEvents();
    EXPECT_TRUE(take.notes.empty());
    ASSERT_EQ(take.events.size(), 2u);
    EXPECT_DOUBLE_EQ(take.events[0].ppqPosition, 3.0);
    EXPECT_DOUBLE_EQ(take.events[1].ppqPosition, 3.5);
    EXPECT_EQ(take.events[1].message.getRawDataSize(), (int)sizeof(sysex));
    EXPECT_EQ(std::memcmp(take.events[1].message.getRawData(), sysex, sizeof(sysex)), 0);
}

TEST_F(RecorderFixture, EmptyBlocksStillMoveTheLastPosition)
{
    endAt(3.25);
    EXPECT_EQ(recorder().getLastPpqPosition(), 3.25);
    recorder().recordBlock({}, juce::MidiBuffer());
    EXPECT_EQ(recorder().getLastPpqPosition(), 0.0);
    state.isPlaying = false;
    endAt(9.0);
    EXPECT_EQ(recorder().getLastPpqPosition(), 0.0);
}

// Through the processor: the take is published on the message thread.
TEST(TakeLifecycle, TakeIsPublishedAfterTheStopAndKeptByAnEmptyRun)
{
    ProcessorHarness harness;
    harness.setParameter("timing", 0.0f);
    auto& state = harness.processor.getState();

    harness.playHead.playing(true).ppq(0.0);
    MidiBuilder notes;
    notes.add(MidiBuilder::noteOn(60, 100), 0).add(MidiBuilder::noteOff(60), 240);
    harness.run(notes.buffer); // drums: note-on shifted, still recorded as sent
    harness.playHead.playing(false);
    harness.run(juce::MidiBuffer());
    EXPECT_TRUE(state.notes.empty()); // not before the message thread publishes it
    ASSERT_TRUE(harness.settle());
    ASSERT_EQ(state.notes.size(), 1u);
    EXPECT_EQ(state.notes[0].velocity, 104);

    // A run with no MIDI: the take stays, the observers still hear of it.
    struct Counter : IStateObserver
    {
        void onStateChange() override { ++count; }
        int count = 0;
    } counter;
    state.addObserver(&counter);
    harness.setParameter("type", 3.0f); // adds a controller every block...
    harness.playHead.playing(true);
    harness.setParameter("type", 1.0f); // ...but drums on an empty block sends nothing
    harness.run(juce::MidiBuffer());
    harness.playHead.playing(false);
    harness.run(juce::MidiBuffer());
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(state.notes.size(), 1u);

    // A Bass run with no host MIDI: its own controllers make no take either.
    harness.setParameter("type", 2.0f);
    harness.playHead.playing(true).ppq(16.0);
    harness.run(juce::MidiBuffer());
    harness.playHead.playing(false);
    harness.run(juce::MidiBuffer());
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(counter.count, 4);
    EXPECT_EQ(state.notes.size(), 1u);
    EXPECT_TRUE(state.events.empty());

    // A run with only the host's controllers empties the notes and fills the events.
    harness.setParameter("type", 1.0f);
    harness.playHead.playing(true).ppq(16.0);
    harness.run(MidiBuilder().add(MidiBuilder::cc(1, 64), 0).buffer);
    harness.playHead.playing(false);
    harness.run(juce::MidiBuffer());
    ASSERT_TRUE(harness.settle());
    EXPECT_TRUE(state.notes.empty());
    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].ppqPosition, 16.0);
    state.removeObserver(&counter);
}

TEST(TakeLifecycle, LogLinesOfTheTakeAreWrittenOnTheMessageThreadInOrder)
{
    const auto log = CustomLogger::getDefaultLogFile();
    const auto previousLength = log.loadFileAsString().length();
    {
        ProcessorHarness harness;
        harness.playOneNoteAndStop();
        EXPECT_FALSE(
            log.loadFileAsString().substring(previousLength).contains("setNotesAndEvents"));
        ASSERT_TRUE(harness.settle());
    }
    const auto text = log.loadFileAsString().substring(previousLength);
    const int started = text.indexOf("] setNotesAndEvents started");
    const int count = text.indexOf("] # of notes: 1\r\n");
    const int finished = text.indexOf("] setNotesAndEvents finished");
    // (the start of the transport notified once before)
    const int before = text.indexOf(finished, "] before notifyObservers");
    const int after = text.indexOf(before, "] after notifyObservers");
    EXPECT_TRUE(started >= 0 && started < count && count < finished && finished < before &&
                before < after);
}

// A recording that runs out of room stops for the rest of the run; the take
// keeps what was recorded and the log says so once, from the message thread.
// (Here the room runs out because no message loop prepares more storage; the
// 4M-event ceiling ends a run the same way.)
TEST(TakeLifecycle, FullRecordingStopsTheRunAndKeepsWhatItHas)
{
    const auto log = CustomLogger::getDefaultLogFile();
    const auto previousLength = log.loadFileAsString().length();
    ProcessorHarness harness;
    harness.playHead.playing(true);
    const int blocks = (int)(RecordingBuffer::idleChunks * RecordingBuffer::chunkSize / 32) + 20;
    for (int block = 0; block < blocks; ++block)
    {
        harness.playHead.ppq(block * 0.25);
        MidiBuilder midi;
        for (int i = 0; i < 16; ++i)
            midi.add(MidiBuilder::noteOn(40 + i, 90), i * 8)
                .add(MidiBuilder::noteOff(40 + i), i * 8 + 4);
        harness.run(midi.buffer);
    }
    EXPECT_EQ(harness.processor.getMidiRecorder().getRecordedEvents().size(),
              RecordingBuffer::idleChunks * RecordingBuffer::chunkSize);
    // Nothing is written from the audio thread.
    EXPECT_FALSE(log.loadFileAsString().substring(previousLength).contains("Recording stopped"));

    harness.playHead.playing(false);
    harness.run({});
    ASSERT_TRUE(harness.settle());
    // The run's tempo and time signature take the first two places.
    EXPECT_EQ(harness.processor.getState().notes.size(),
              (RecordingBuffer::idleChunks * RecordingBuffer::chunkSize - 2) / 2);
    const auto text = log.loadFileAsString().substring(previousLength);
    EXPECT_TRUE(text.contains("Recording stopped at 2048 events (capacity 4194304)"));
    EXPECT_EQ(text.indexOf("Recording stopped"), text.lastIndexOf("Recording stopped"));

    // The next run records again, into storage prepared meanwhile.
    harness.playHead.playing(true);
    harness.run(MidiBuilder().add(MidiBuilder::noteOn(60, 90), 0).buffer);
    harness.playHead.playing(false);
    harness.run({});
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(harness.processor.getState().notes.size(), 1u);
}
