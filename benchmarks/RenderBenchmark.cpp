#include "MidiRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
// Renders one track, written as a format-1 file at 480 ticks per quarter
// note into a temporary folder, once per iteration.
void renderEachIteration(benchmark::State& bench, juce::MidiMessageSequence& track,
                         MidiRenderer::Options options)
{
    const auto folder = juce::File::createTempFile("orvanthe-bench");
    folder.createDirectory();
    options.input = folder.getChildFile("input.mid");
    options.output = folder.getChildFile("take.mid");
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(track);
    {
        juce::FileOutputStream stream(options.input);
        file.writeTo(stream, 1);
    }

    for (auto _ : bench)
    {
        const auto result = MidiRenderer::render(options);
        if (result.error.isNotEmpty())
            bench.SkipWithError(result.error.toRawUTF8());
    }
    folder.deleteRecursively();
}
} // namespace

// Whole-engine throughput: seconds of music rendered per second of CPU, on a
// long dense file (sixteenth-note drums with kick and snare, 120 bpm).
static void BM_RenderDenseFile(benchmark::State& bench)
{
    const int minutes = (int)bench.range(0);

    juce::MidiMessageSequence track;
    const int sixteenths = minutes * 120 * 4; // 120 bpm
    for (int i = 0; i < sixteenths; ++i)
    {
        const double tick = i * 120.0;
        for (const int pitch : {42, i % 8 == 0 ? 36 : 0, i % 8 == 4 ? 38 : 0})
        {
            if (pitch == 0)
                continue;
            track.addEvent(juce::MidiMessage::noteOn(10, pitch, (juce::uint8)(60 + i % 60))
                               .withTimeStamp(tick));
            track.addEvent(juce::MidiMessage::noteOff(10, pitch).withTimeStamp(tick + 60));
        }
    }

    MidiRenderer::Options options;
    options.type = (int)bench.range(1);
    options.seed = 1;
    options.randomness = 1.0f;
    renderEachIteration(bench, track, options);
    bench.counters["music_s_per_cpu_s"] = benchmark::Counter(
        minutes * 60.0 * (double)bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDenseFile)
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 3})
    ->ArgNames({"minutes", "type"})
    ->Unit(benchmark::kMillisecond);

// A file with a tempo change on every sixteenth note: 100,000 of them under
// about 25,000 quarter notes of hi-hats. The map is built once and searched,
// so this renders in about the time of a file with one tempo.
static void BM_RenderManyTempoChanges(benchmark::State& bench)
{
    const int changes = (int)bench.range(0);

    juce::MidiMessageSequence track;
    for (int i = 0; i < changes; ++i)
    {
        const double tick = i * 120.0;
        track.addEvent(
            juce::MidiMessage::tempoMetaEvent(400000 + (i % 50) * 4000).withTimeStamp(tick));
        track.addEvent(
            juce::MidiMessage::noteOn(10, 42, (juce::uint8)(60 + i % 60)).withTimeStamp(tick));
        track.addEvent(juce::MidiMessage::noteOff(10, 42).withTimeStamp(tick + 60));
    }

    MidiRenderer::Options options;
    options.seed = 1;
    renderEachIteration(bench, track, options);
    bench.counters["tempo_changes"] = changes;
}
BENCHMARK(BM_RenderManyTempoChanges)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
