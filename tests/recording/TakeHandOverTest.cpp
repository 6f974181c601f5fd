#include "helpers/MessagePump.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "recording/MidiFileFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The audio thread makes takes while the message thread keeps reading them
// and building files from them. Run under ThreadSanitizer in CI.
TEST(TakeHandOver, AudioThreadTakesWhileTheMessageThreadReads)
{
    ProcessorHarness harness;
    auto& state = harness.processor.getState();
    MidiFileFactory factory(state);

    struct Observer : IStateObserver
    {
        void onStateChange() override { ++calls; }
        int calls = 0;
    } observer;
    state.addObserver(&observer);

    std::atomic<bool> done{false};
    std::atomic<bool> fileBuiltMidway{false};
    std::atomic<int> transitions{0};
    std::thread audio(
        [&]
        {
            double ppq = 0.0;
            for (int block = 0; block < 3000; ++block)
            {
                const bool playing = (block / 7) % 2 == 0;
                harness.playHead.playing(playing).ppq(ppq).lastBarStart(std::floor(ppq / 4.0) *
                                                                        4.0);
                ppq += harness.blockLengthInQuarterNotes();
                MidiBuilder midi;
                midi.add(MidiBuilder::noteOn(36 + block % 12, 100), 17)
                    .add(MidiBuilder::cc(1, block % 128), 90);
                if (block % 3 == 0)
                    midi.add(MidiBuilder::noteOff(36 + (block + 11) % 12), 400);
                harness.runInPlace(midi.buffer);
                if (block % 7 == 0 && block > 0)
                    transitions.fetch_add(1);
                if (block % 50 == 0)
                    std::this_thread::yield();
                // Halfway, the message thread must have made a file from a
                // take while this thread keeps going.
                for (int wait = 0; block == 1500 && !fileBuiltMidway && wait < 5000; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });

    size_t filesBuilt = 0;
    int typeToggle = 0;
    while (!done)
    {
        pumpMessages(1);
        // What the recorder's timer does, and more often.
        harness.processor.getMidiRecorder().processHandOvers();
        const auto notes = state.notes; // message thread: safe to copy
        if (!notes.empty())
        {
            const auto file = factory.createMidiFile(notes);
            ASSERT_EQ(file.getNumTracks(), 1);
            ++filesBuilt;
            fileBuiltMidway = true;
        }
        harness.setParameter("type", (float)(1 + typeToggle++ % 3));
    }
    audio.join();
    ASSERT_TRUE(harness.settle());

    EXPECT_GT(filesBuilt, 0u);
    EXPECT_EQ(observer.calls, transitions.load() + 1);
    EXPECT_FALSE(state.notes.empty());
    state.removeObserver(&observer);
}

namespace
{
struct CapturingLogger : juce::Logger
{
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};
} // namespace

// A posted take and notification that run after the processor is gone must
// do nothing: no publication, no observer call, no log line.
TEST(TakeHandOver, ProcessorDestroyedWithTakesPendingLeavesNothingBehind)
{
    for (int round = 0; round < 20; ++round)
    {
        auto harness = std::make_unique<ProcessorHarness>();
        harness->playOneNoteAndStop();
        harness.reset(); // the take and two notifications are still queued

        CapturingLogger capture;
        juce::Logger::setCurrentLogger(&capture);
        EXPECT_TRUE(pumpPostedMessages());
        juce::Logger::setCurrentLogger(nullptr);
        EXPECT_TRUE(capture.lines.isEmpty()) << capture.lines.joinIntoString(" | ");
    }

    // The same sequence with the processor alive does publish and notify.
    ProcessorHarness alive;
    alive.playOneNoteAndStop();
    CapturingLogger capture;
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger(&capture);
    EXPECT_TRUE(alive.settle());
    juce::Logger::setCurrentLogger(previous);
    EXPECT_TRUE(capture.lines.contains("setNotesAndEvents started"));
    EXPECT_EQ(alive.processor.getState().notes.size(), 1u);
}

// A run longer and denser than what an idle recorder keeps: the audio thread
// plays in real time while the message loop runs, and the process's recorder
// timer (no call from the test) grows the storage ahead, so every event is
// recorded. Afterwards the storage goes back to the idle amount.
TEST(TakeHandOver, TimerGrowsTheStorageAheadOfALongDenseRun)
{
    ProcessorHarness harness(EngineSeeds{1, 2, 3, 4, 5}, 48000.0, 256);
    const auto& recorded = harness.processor.getMidiRecorder().getRecordedEvents();
    const auto idle = recorded.preparedEvents();
    ASSERT_EQ(idle, RecordingBuffer::idleChunks * RecordingBuffer::chunkSize);

    // 2 s of 8 notes a block (on and off): 6,000 events a second.
    constexpr int blocks = 375;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            const auto start = std::chrono::steady_clock::now();
            double ppq = 0.0;
            for (int block = 0; block < blocks; ++block)
            {
                harness.playHead.playing(true).ppq(ppq).lastBarStart(std::floor(ppq / 4.0) * 4.0);
                ppq += harness.blockLengthInQuarterNotes();
                MidiBuilder midi;
                for (int i = 0; i < 8; ++i)
                    midi.add(MidiBuilder::noteOn(40 + i, 90), i * 30)
                        .add(MidiBuilder::noteOff(40 + i), i * 30 + 10);
                harness.runInPlace(midi.buffer);
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds((block + 1) * 256 * 1000000LL / 48000));
            }
            harness.playHead.playing(false);
            juce::MidiBuffer none;
            harness.runInPlace(none);
            done = true;
        });
    while (!done)
        pumpMessages(5);
    audio.join();
    ASSERT_TRUE(pumpUntil([&] { return !harness.processor.getState().notes.empty(); }));
    EXPECT_EQ(harness.processor.getState().notes.size(), (std::size_t)blocks * 8);
    EXPECT_EQ(recorded.preparedEvents(), idle);
}

// Hosts (LV2 hosts above all: the plug-in runs its own message thread) make
// and destroy instances on threads of their own while the message thread
// hands runs over, notifies and writes log lines for the others. Nothing an
// instance leaves behind may run once it is gone: not its posted
// notification, not the shared timer's tick, not a log line through its
// logger. Run under ThreadSanitizer in CI; before, pluginval crashed here.
TEST(TakeHandOver, InstancesMadeAndDestroyedOffTheMessageThread)
{
    ProcessorHarness resident; // keeps the process's log and timer in use
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (int round = 0; round < 40; ++round)
            {
                auto harness = std::make_unique<ProcessorHarness>();
                harness->playOneNoteAndStop();
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 5));
                harness.reset();
            }
            done = true;
        });
    while (!done)
    {
        resident.playOneNoteAndStop();
        pumpMessages(2);
    }
    host.join();
    ASSERT_TRUE(resident.settle());
    EXPECT_EQ(resident.processor.getState().notes.size(), 1u);
}
