#include "helpers/ProcessorHarness.h"

#include <benchmark/benchmark.h>

// processBlock for each type at several note densities per 512-sample block.
static void BM_ProcessBlock(benchmark::State& bench)
{
    const int type = static_cast<int>(bench.range(0));
    const int eventCount = static_cast<int>(bench.range(1));

    ProcessorHarness harness;
    harness.setParameter("type", static_cast<float>(type));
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
BENCHMARK(BM_ProcessBlock)
    ->ArgsProduct({{1, 2, 3}, {0, 16, 256}})
    ->ArgNames({"type", "events"})
    ->Unit(benchmark::kMicrosecond);
