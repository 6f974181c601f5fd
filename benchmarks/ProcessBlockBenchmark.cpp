#include "groove/GrooveLibrary.h"
#include "helpers/PerformanceFile.h"
#include "helpers/ProcessorHarness.h"
#include "processor/MidiDelayLine.h"

#include <benchmark/benchmark.h>

// processBlock for a type at a note density per 512-sample block, with the
// built-in groove or a learned one.
static void processBlocks(benchmark::State& bench, int type, int eventCount, bool exact,
                          std::shared_ptr<const Groove> groove)
{
    ProcessorHarness harness;
    harness.processor.getState().groove.set(std::move(groove));
    harness.setParameter("type", static_cast<float>(type));
    harness.setParameter("liveTiming", exact ? 1.0f : 0.0f);
    harness.setParameter("randomness", 1.0f);

    juce::MidiBuffer input;
    for (int i = 0; i < eventCount; ++i)
    {
        // note-on / note-off pairs of the same pitch, so nothing stays held
        const int pitch = 36 + (i / 2 % 24);
        const int position = (i * 509 / std::max(1, eventCount)) % 512;
        input.addEvent(i % 2 == 0 ? juce::MidiMessage::noteOn(10, pitch, juce::uint8{100})
                                  : juce::MidiMessage::noteOff(10, pitch),
                       position);
    }

    harness.playHead.playing(true);
    double ppq = 0.0;
    juce::MidiBuffer midi;
    std::int64_t blocks = 0;
    for (auto _ : bench)
    {
        bench.PauseTiming();
        // A run ends now and then, as in a session: the recording's storage
        // is handed over and prepared again, as the message thread does.
        if (++blocks % 1000 == 0)
        {
            harness.playHead.playing(false);
            harness.run({});
            harness.processor.getMidiRecorder().processHandOvers();
            harness.playHead.playing(true);
        }
        midi = input;
        harness.playHead.ppq(ppq).lastBarStart(std::floor(ppq / 4.0) * 4.0);
        ppq += harness.blockLengthInQuarterNotes();
        bench.ResumeTiming();
        harness.run(midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
    bench.counters["events"] = eventCount;
    bench.counters["ns_per_event"] = benchmark::Counter(
        static_cast<double>(std::max(1, eventCount)) * static_cast<double>(bench.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
static void BM_ProcessBlock(benchmark::State& bench)
{
    processBlocks(bench, static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)),
                  bench.range(2) != 0, nullptr);
}
BENCHMARK(BM_ProcessBlock)
    ->ArgsProduct({{1, 2, 3}, {0, 16, 256}, {0}})
    ->Args({1, 16, 1})
    ->Args({1, 256, 1})
    ->Args({3, 256, 1})
    ->ArgNames({"type", "events", "exact"})
    ->Unit(benchmark::kMicrosecond);

// Drums with a groove learned from a performance that plays every
// sixteenth, swung and accented, in 4/4 and 3/4 (the meter in use is found
// for each note).
static void BM_ProcessBlockLearnedGroove(benchmark::State& bench)
{
    Performance performance;
    for (int bar = 0; bar < 8; ++bar)
        for (int step = 0; step < 16; ++step)
            performance.hit(bar * 4.0 + step * 0.25 + (step % 2 == 1 ? 0.05 : 0.0), 42,
                            step % 4 == 0 ? 110 : 70);
    performance.meter(32.0, 3, 4).hit(32.0, 36, 100).hit(33.5, 38, 90);
    auto learned = performance.learn();
    processBlocks(bench, 1, static_cast<int>(bench.range(0)), bench.range(1) != 0,
                  std::make_shared<const Groove>(std::move(*learned.groove)));
}
BENCHMARK(BM_ProcessBlockLearnedGroove)
    ->ArgsProduct({{16, 256}, {0, 1}})
    ->ArgNames({"events", "exact"})
    ->Unit(benchmark::kMicrosecond);

// Bass and Pad with a swing from the library: every off-beat is moved past
// its block and held, in the block timing as in the exact one.
static void BM_ProcessBlockBandSwing(benchmark::State& bench)
{
    processBlocks(bench, static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)),
                  bench.range(2) != 0, GrooveLibrary::find("Swing 16ths 66%"));
}
BENCHMARK(BM_ProcessBlockBandSwing)
    ->ArgsProduct({{2, 3}, {16, 256}, {0, 1}})
    ->ArgNames({"type", "events", "exact"})
    ->Unit(benchmark::kMicrosecond);

// The exact timing's delay line nearly full (notes held far ahead, as a late
// groove at a slow tempo holds them), taking and letting out 256 events a
// 512-sample block.
static void BM_DelayLineNearlyFull(benchmark::State& bench)
{
    MidiDelayLine line;
    line.setLatency(700);
    juce::MidiBuffer held;
    std::vector<ExactPlace> farAhead;
    for (int i = 0; i < 512; ++i)
    {
        held.addEvent(juce::MidiMessage::noteOn(10, 36 + i % 48, juce::uint8{100}), i);
        farAhead.push_back({i, i + 100'000'000});
    }
    while (line.size() + 1024 < MidiDelayLine::maxEvents)
    {
        auto midi = held;
        line.process(midi, &farAhead, 512, false);
    }

    juce::MidiBuffer input;
    for (int i = 0; i < 256; ++i)
        input.addEvent(i % 2 == 0 ? juce::MidiMessage::noteOn(10, 36 + i / 2 % 24, juce::uint8{100})
                                  : juce::MidiMessage::noteOff(10, 36 + i / 2 % 24),
                       i * 2);
    juce::MidiBuffer midi;
    midi.ensureSize(8192);
    for (auto _ : bench)
    {
        bench.PauseTiming();
        midi = input;
        bench.ResumeTiming();
        line.process(midi, nullptr, 512, false);
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
    bench.counters["held"] = static_cast<double>(line.size());
}
BENCHMARK(BM_DelayLineNearlyFull)->Unit(benchmark::kMicrosecond);
