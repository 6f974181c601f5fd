// The exact live timing: the output, once the reported latency is taken out,
// is the same music whatever the block size and sample rate.
#include "groove/GrooveLibrary.h"
#include "helpers/FakePlayHead.h"
#include "helpers/MessagePump.h"
#include "processor/MidiDelayLine.h"
#include "processor/NoteEvents.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using audio_plugin::AudioPluginAudioProcessor;

namespace
{
constexpr double bpm = 120.0;
constexpr double tick = 1.0 / 960.0; // quarter notes

struct TimedEvent
{
    double ppq;
    std::vector<juce::uint8> bytes;
};

// Kick on 1 and 3, snare on 2 and 4, sixteenth hats, on channel 10; every
// note an eighth of a quarter note long.
std::vector<TimedEvent> drumGroove(int bars)
{
    std::vector<TimedEvent> events;
    const auto note = [&](double at, int key)
    {
        events.push_back({at, {0x99, (juce::uint8)key, 100}});
        events.push_back({at + 0.125, {0x89, (juce::uint8)key, 0}});
    };
    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < 16; ++step)
        {
            const double at = bar * 4.0 + step * 0.25;
            note(at, 42);
            if (step % 8 == 0)
                note(at, 36);
            if (step % 8 == 4)
                note(at, 38);
        }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.ppq < b.ppq; });
    return events;
}

// A processor played as a host plays it, block by block, with the output
// placed in musical time (the latency taken out, as the host compensates).
struct LiveRun
{
    LiveRun(double sampleRate, bool exact, float timing, float randomness)
        : processor(EngineSeeds{1, 2, 3, 4, 5}), rate(sampleRate)
    {
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(rate, 512);
        set("timing", timing);
        set("randomness", randomness);
        set("liveTiming", exact ? 1.0f : 0.0f);
        playHead.playing(false).bpm(bpm).ppq(0.0).lastBarStart(0.0).signature(4, 4);
    }

    ~LiveRun() { processor.setPlayHead(nullptr); }

    void set(const char* id, float value)
    {
        auto* parameter = processor.getState().apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    double quarterNotes(int samples) const { return samples / rate * bpm / 60.0; }

    // A block at ppq; with input, its events from the segment that began at
    // from, whose first sample this block's start is `sample` samples after.
    void block(int size, bool playing, double ppq, const std::vector<TimedEvent>& input = {},
               double from = 0.0, std::int64_t sample = 0)
    {
        // As a host that compensates the latency, the position of the output:
        // the latency before the input. (A stopped transport takes up a new
        // choice at once.)
        const auto& state = processor.getState();
        const bool exact =
            state.isPlaying ? processor.isLiveTimingExact() : state.isExactLiveTimingChosen();
        const double lead = exact ? quarterNotes(processor.getDelayLine().getLatency()) : 0.0;
        playHead.playing(playing)
            .ppq(ppq - lead)
            .lastBarStart(std::floor((ppq - lead) / 4.0) * 4.0);
        const auto sampleOf = [&](const TimedEvent& event)
        { return std::llround((event.ppq - from) * rate * 60.0 / bpm); };
        juce::MidiBuffer midi;
        // A host ends the notes it started when it stops or jumps.
        if (resolve)
            for (auto& [key, count] : held)
                for (; count > 0; --count)
                {
                    const juce::uint8 off[] = {(juce::uint8)(0x80 | (key >> 7)),
                                               (juce::uint8)(key & 0x7F), 0};
                    midi.addEvent(off, 3, 0);
                }
        resolve = false;
        for (; playing && next < input.size() && sampleOf(input[next]) < sample + size; ++next)
        {
            const auto& event = input[next];
            midi.addEvent(event.bytes.data(), (int)event.bytes.size(),
                          (int)(sampleOf(event) - sample));
            const int key = (event.bytes[0] & 0x0F) * 128 + event.bytes[1];
            if (NoteEvents::isNoteOn(event.bytes.data(), 3))
                ++held[key];
            else if (held[key] > 0)
                --held[key];
        }
        juce::AudioBuffer<float> audio(2, size);
        processor.processBlock(audio, midi);
        const int latency =
            processor.isLiveTimingExact() ? processor.getDelayLine().getLatency() : 0;
        for (const auto metadata : midi)
            output.push_back({ppq + quarterNotes(metadata.samplePosition - latency),
                              {metadata.data, metadata.data + metadata.numBytes}});
    }

    // Plays input from ppq for length quarter notes in blocks of the sizes
    // given, one after another, over and over.
    double play(const std::vector<TimedEvent>& input, double from, double length,
                const std::vector<int>& sizes, bool jump = false)
    {
        resolve = jump;
        next = 0;
        while (next < input.size() && input[next].ppq < from)
            ++next;
        std::int64_t sample = 0;
        for (std::size_t k = 0; quarterNotes((int)sample) < length; ++k)
        {
            const int size = sizes[k % sizes.size()];
            block(size, true, from + quarterNotes((int)sample), input, from, sample);
            sample += size;
        }
        return from + quarterNotes((int)sample);
    }

    void stop(double ppq)
    {
        resolve = true;
        for (int i = 0; i < 8; ++i)
            block(512, false, ppq);
    }

    AudioPluginAudioProcessor processor;
    FakePlayHead playHead;
    double rate;
    std::size_t next = 0;
    std::map<int, int> held;
    bool resolve = false;
    std::vector<TimedEvent> output;
};

// Every event of expected is in actual, same bytes, within tolerance.
void expectSameMusic(const std::vector<TimedEvent>& expected, std::vector<TimedEvent> actual,
                     double tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto& event : expected)
    {
        const auto match = std::find_if(actual.begin(), actual.end(),
                                        [&](const TimedEvent& candidate) {
                                            return candidate.bytes == event.bytes &&
                                                   std::abs(candidate.ppq - event.ppq) <= tolerance;
                                        });
        ASSERT_NE(match, actual.end())
            << "no " << (int)event.bytes[0] << " " << (int)event.bytes[1] << " near " << event.ppq;
        actual.erase(match);
    }
}

// Per channel and key, in the order the host receives them: on, off, on, off.
struct NotePairing
{
    int noteOns = 0;
    int strayNoteOffs = 0;
    int doubledNoteOns = 0;
    std::map<int, int> sounding;

    explicit NotePairing(const std::vector<TimedEvent>& events)
    {
        for (const auto& event : events)
        {
            const auto* data = event.bytes.data();
            const int size = (int)event.bytes.size();
            auto& count = sounding[(data[0] & 0x0F) * 128 + (size > 1 ? data[1] : 0)];
            if (NoteEvents::isNoteOn(data, size))
            {
                ++noteOns;
                doubledNoteOns += count > 0;
                ++count;
            }
            else if (NoteEvents::isNoteOff(data, size))
            {
                strayNoteOffs += count == 0;
                count = std::max(0, count - 1);
            }
        }
    }

    int stillSounding() const
    {
        int total = 0;
        for (const auto& [key, count] : sounding)
            total += count;
        return total;
    }
};

// A stop in the middle of a note, a relocation forward and a loop: the
// transport edges at which held notes must end.
struct EdgeCase
{
    const char* name;
    std::function<void(LiveRun&)> script;
};

// Nothing is left held, and every note that was sent ended once.
void expectEveryNoteEndedOnce(LiveRun& run)
{
    EXPECT_TRUE(run.processor.getDelayLine().isEmpty());
    const NotePairing pairing(run.output);
    EXPECT_GT(pairing.noteOns, 20);
    EXPECT_EQ(pairing.doubledNoteOns, 0);
    EXPECT_EQ(pairing.strayNoteOffs, 0);
    EXPECT_EQ(pairing.stillSounding(), 0);
}

std::vector<EdgeCase> transportEdges(const std::vector<TimedEvent>& input)
{
    return {
        {"stop in the middle of a note",
         [input](LiveRun& run) { run.stop(run.play(input, 0.0, 5.03, {64})); }},
        {"relocation forward",
         [input](LiveRun& run)
         {
             run.play(input, 0.0, 2.01, {256});
             run.stop(run.play(input, 12.0, 4.0, {256}, true));
         }},
        {"loop of one bar, three passes",
         [input](LiveRun& run)
         {
             for (int pass = 0; pass < 3; ++pass)
                 run.play(input, 8.0, 4.0, {128});
             run.stop(12.0);
         }},
    };
}
} // namespace

TEST(ExactLiveTiming, LatencyFollowsTheChoiceAndTheRate)
{
    for (const auto [rate, expected] : {std::pair{44100.0, 644}, std::pair{48000.0, 700},
                                        std::pair{96000.0, 1400}, std::pair{192000.0, 2800}})
    {
        const int latency = expected;
        SCOPED_TRACE(rate);
        LiveRun run(rate, true, 0.9f, 0.0f);
        // The parameters' tree follows them on the message thread.
        EXPECT_TRUE(pumpUntil([&] { return run.processor.getLatencySamples() == latency; }));
        run.set("liveTiming", 0.0f);
        EXPECT_TRUE(pumpUntil([&] { return run.processor.getLatencySamples() == 0; }));
    }
}

// Timing 5, Randomness 0: every note-on and its note-off leave the table's
// shift (at 48 kHz: -500 samples on beat 1, +250 on 2, -250 on 3, +375 on 4)
// from where they came, early or late, whatever the block size or rate; in
// the block, the shifts are cut short by small blocks.
TEST(ExactLiveTiming, EveryNoteMovesByTheTableAtAnyBlockSizeAndRate)
{
    const auto input = drumGroove(4);
    const double beatShift[] = {-500, 250, -250, 375};
    struct Case
    {
        double rate;
        std::vector<int> sizes;
    };
    const Case cases[] = {{48000.0, {4096}},    {48000.0, {64}},
                          {48000.0, {16}},      {48000.0, {100, 7, 4096, 33, 512, 1}},
                          {44100.0, {256}},     {96000.0, {64}},
                          {192000.0, {1024, 3}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, first block " << c.sizes[0]);
        LiveRun run(c.rate, true, 5.0f, 0.0f);
        const double end = run.play(input, 0.0, 17.0, c.sizes);
        run.stop(end);
        ASSERT_EQ(run.output.size(), input.size());

        std::vector<TimedEvent> expected;
        std::map<int, double> shiftOfKey;
        for (const auto& event : input)
        {
            const int key = event.bytes[1];
            if (event.bytes[0] == 0x99)
                shiftOfKey[key] = beatShift[(int)std::floor(std::fmod(event.ppq, 4.0))] / 24000.0;
            auto moved = event;
            moved.ppq += shiftOfKey[key];
            expected.push_back(moved);
        }
        // Velocities are the drum table's: compare timing and keys only.
        for (auto* list : {&expected, &run.output})
            for (auto& event : *list)
                event.bytes[2] = event.bytes[0] == 0x99 ? 1 : event.bytes[2];
        expectSameMusic(expected, run.output, 1.5 / (c.rate * 0.5) + 1e-9);
    }

    // In the block at 48 samples, where every note falls on a block's first
    // sample, no note-on can leave early.
    const auto earlyNoteOns = [](const std::vector<TimedEvent>& output)
    {
        return std::count_if(output.begin(), output.end(),
                             [](const TimedEvent& e) {
                                 return e.bytes[0] == 0x99 &&
                                        e.ppq < std::round(e.ppq * 4.0) / 4.0 - 1e-9;
                             });
    };
    for (const bool exact : {false, true})
    {
        LiveRun run(48000.0, exact, 5.0f, 0.0f);
        run.stop(run.play(input, 0.0, 17.0, {48}));
        EXPECT_EQ(earlyNoteOns(run.output), exact ? 40 : 0);
    }
}

// With Randomness, the draws are the same whatever the blocks: the same live
// output at every block size, and within a tick at every rate.
TEST(ExactLiveTiming, SameOutputAtEveryBlockSizeWithRandomness)
{
    const auto input = drumGroove(8);
    const auto render = [&](double rate, const std::vector<int>& sizes)
    {
        LiveRun run(rate, true, 3.0f, 2.5f);
        run.stop(run.play(input, 0.0, 33.0, sizes));
        return run.output;
    };
    const auto reference = render(48000.0, {4096});
    expectSameMusic(reference, render(48000.0, {64}), 1e-9);
    expectSameMusic(reference, render(48000.0, {16, 1000, 3, 4096}), 1e-9);
    expectSameMusic(reference, render(44100.0, {512}), tick);
    expectSameMusic(reference, render(96000.0, {64}), tick);
    expectSameMusic(reference, render(192000.0, {2048}), tick);
}

// Stop, relocation, loop and switching the choice while playing: every
// note-on that leaves has its note-off after it, none leaves twice, nothing
// is left sounding.
TEST(ExactLiveTiming, TransportEdgesEndEveryNoteOnce)
{
    const auto input = drumGroove(8);
    auto cases = transportEdges(input);
    cases.insert(cases.end(),
                 {
                     {"switched off while playing, then on at the next start",
                      [&](LiveRun& run)
                      {
                          const double at = run.play(input, 0.0, 3.0, {512});
                          run.set("liveTiming", 0.0f);
                          run.stop(run.play(input, at, 3.0, {512}));
                          EXPECT_FALSE(run.processor.isLiveTimingExact());
                          run.set("liveTiming", 1.0f);
                          run.stop(run.play(input, 16.0, 3.0, {512}));
                          EXPECT_TRUE(run.processor.isLiveTimingExact());
                      }},
                     {"switched on while playing",
                      [&](LiveRun& run)
                      {
                          run.set("liveTiming", 0.0f);
                          run.stop(0.0);
                          const double at = run.play(input, 0.0, 3.0, {300});
                          run.set("liveTiming", 1.0f);
                          run.stop(run.play(input, at, 3.0, {300}));
                      }},
                 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LiveRun run(48000.0, true, 5.0f, 1.0f);
        c.script(run);
        expectEveryNoteEndedOnce(run);
    }
}

// The take holds what was played, where it was played, whichever the timing.
TEST(ExactLiveTiming, TakeIsTheSameInBothTimings)
{
    const auto input = drumGroove(4);
    std::vector<std::vector<NoteInfo>> takes;
    for (const bool exact : {false, true})
    {
        LiveRun run(48000.0, exact, 2.0f, 1.5f);
        run.stop(run.play(input, 0.0, 17.0, {128}));
        run.processor.getMidiRecorder().processHandOvers();
        ASSERT_TRUE(pumpPostedMessages());
        takes.push_back(run.processor.getState().notes);
    }
    ASSERT_EQ(takes[0].size(), 80u);
    ASSERT_EQ(takes[1].size(), takes[0].size());
    for (std::size_t i = 0; i < takes[0].size(); ++i)
    {
        EXPECT_EQ(takes[1][i].noteNumber, takes[0][i].noteNumber);
        EXPECT_EQ(takes[1][i].velocity, takes[0][i].velocity);
        EXPECT_DOUBLE_EQ(takes[1][i].startPosition, takes[0][i].startPosition);
        EXPECT_DOUBLE_EQ(takes[1][i].endPosition, takes[0][i].endPosition);
    }
}

// A state without the choice loads "in the block"; one with it restores it
// and the latency hosts compensate.
TEST(ExactLiveTiming, ChoiceIsKeptInTheState)
{
    juce::MemoryBlock saved;
    {
        LiveRun run(48000.0, true, 0.9f, 0.0f);
        run.processor.getStateInformation(saved);
    }
    LiveRun restored(48000.0, false, 0.9f, 0.0f);
    restored.processor.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_TRUE(restored.processor.getState().isExactLiveTimingChosen());
    EXPECT_EQ(restored.processor.getLatencySamples(), 700);

    const juce::String older = R"(<Orvanthe><PARAM id="timing" value="2.0"/></Orvanthe>)";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(older), block);
    LiveRun fresh(48000.0, false, 0.9f, 0.0f);
    fresh.processor.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_FALSE(fresh.processor.getState().isExactLiveTimingChosen());
    EXPECT_EQ(fresh.processor.getLatencySamples(), 0);
}

// A block whose events go far out of order (each later one due earlier)
// leaves sorted by due sample, events due together in the order they came,
// and sysex bytes intact.
TEST(MidiDelayLine, FarOutOfOrderBlockLeavesInOrder)
{
    MidiDelayLine line;
    line.setLatency(700);
    juce::MidiBuffer midi;
    std::vector<ExactPlace> places;
    for (int i = 0; i < 100; ++i)
    {
        const juce::uint8 noteOn[] = {0x99, (juce::uint8)i, 100};
        midi.addEvent(noteOn, 3, i);
        // Every later note-on due earlier, pairs due at the same sample.
        places.push_back({i, 600 - (i / 2) * 10});
    }
    const juce::uint8 sysex[] = {0xF0, 0x7D, 1, 2, 3, 0xF7};
    midi.addEvent(sysex, 6, 100);
    places.push_back({100, 100});
    line.process(midi, &places, 4096, false);

    std::vector<std::pair<int, std::vector<juce::uint8>>> out;
    for (const auto metadata : midi)
        out.push_back(
            {metadata.samplePosition, {metadata.data, metadata.data + metadata.numBytes}});
    ASSERT_EQ(out.size(), 101u);
    for (std::size_t i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i - 1].first, out[i].first);
    // The sysex leaves first, unmoved (100 + 700), then the last pair of
    // note-ons (600 - 490 + 700), in the order it came.
    EXPECT_EQ(out[0].first, 800);
    EXPECT_EQ(out[0].second, std::vector<juce::uint8>(sysex, sysex + 6));
    EXPECT_EQ(out[1].first, 810);
    EXPECT_EQ(out[1].second[1], 98);
    EXPECT_EQ(out[2].first, 810);
    EXPECT_EQ(out[2].second[1], 99);
    EXPECT_TRUE(line.isEmpty());
}

// With a groove chosen, every type holds the notes the groove moves past
// their block and sends them at their own sample, in the block timing too
// (no latency): a swung sixteenth lands 0.08 quarter notes late at any block
// size. Stops, relocations and loops end every held note once.
TEST(GrooveLiveTiming, LateNotesAreHeldAndTransportEdgesEndThem)
{
    const auto input = drumGroove(8);
    const auto swing = GrooveLibrary::find("Swing 16ths 66%");
    const auto cases = transportEdges(input);
    for (const bool exact : {false, true})
        for (const float type : {1.0f, 2.0f, 3.0f})
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE(juce::String(c.name) + (exact ? ", exact" : ", in the block") +
                             ", type " + juce::String(type));
                LiveRun run(48000.0, exact, 1.0f, 1.0f);
                run.set("type", type);
                run.processor.getState().groove.set(swing);
                c.script(run);
                expectEveryNoteEndedOnce(run);
            }
            for (const int size : {64, 512, 4096})
            {
                SCOPED_TRACE(juce::String(exact ? "exact" : "in the block") + ", type " +
                             juce::String(type) + ", blocks of " + juce::String(size));
                LiveRun run(48000.0, exact, 1.0f, 0.0f);
                run.set("type", type);
                run.processor.getState().groove.set(swing);
                run.stop(run.play(input, 0.0, 8.0, {size}));
                int late = 0;
                for (const auto& event : run.output)
                {
                    if (!NoteEvents::isNoteOn(event.bytes.data(), (int)event.bytes.size()))
                        continue;
                    const double inPair = std::fmod(event.ppq + 1e-9, 0.5);
                    if (inPair > 0.1)
                    {
                        ++late;
                        EXPECT_NEAR(inPair, 0.25 + 0.08, 1.0 / 480) << event.ppq;
                    }
                    else
                    {
                        EXPECT_NEAR(inPair, 0.0, 1.0 / 480) << event.ppq;
                    }
                }
                EXPECT_EQ(late, 16);
            }
        }
}
