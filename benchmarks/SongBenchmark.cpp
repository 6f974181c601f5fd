#include "BatchRunner.h"
#include "MidiRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
// A song of the given length at 120 bpm and 480 ticks per quarter note, in
// nine tracks: tempo and meter, drums on channel 10 (eighth-note hats, kick
// and snare), a bass line on channel 2 (quarter notes), and six tracks of
// chords and lines on channels 3 to 8.
juce::File writeSong(const juce::File& target, int minutes)
{
    const int beats = minutes * 120;
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);

    juce::MidiMessageSequence conductor;
    conductor.addEvent(juce::MidiMessage::tempoMetaEvent(500000));
    conductor.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    file.addTrack(conductor);

    const auto note = [](juce::MidiMessageSequence& track, int channel, int pitch, double tick,
                         double length, int velocity)
    {
        track.addEvent(
            juce::MidiMessage::noteOn(channel, pitch, (juce::uint8)velocity).withTimeStamp(tick));
        track.addEvent(juce::MidiMessage::noteOff(channel, pitch).withTimeStamp(tick + length));
    };

    juce::MidiMessageSequence drums, bass;
    drums.addEvent(juce::MidiMessage::textMetaEvent(3, "Drums"));
    bass.addEvent(juce::MidiMessage::textMetaEvent(3, "Bass"));
    bass.addEvent(juce::MidiMessage::programChange(2, 33));
    for (int beat = 0; beat < beats; ++beat)
    {
        const double tick = beat * 480.0;
        note(drums, 10, beat % 2 == 0 ? 36 : 38, tick, 120, 100);
        note(drums, 10, 42, tick, 60, 80);
        note(drums, 10, 42, tick + 240, 60, 70);
        note(bass, 2, 36 + beat % 12, tick, 400, 90);
    }
    file.addTrack(drums);
    file.addTrack(bass);
    for (int part = 0; part < 6; ++part)
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::textMetaEvent(3, "Part " + juce::String(part + 1)));
        for (int beat = part % 2; beat < beats; beat += 2)
            for (const int interval : {0, 4, 7})
                note(track, 3 + part, 48 + part * 4 + interval, beat * 480.0, 900, 64);
        file.addTrack(track);
    }

    target.deleteFile();
    juce::FileOutputStream stream(target);
    file.writeTo(stream, 1);
    return target;
}

juce::File benchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::createTempFile("orvanthe-song-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}
} // namespace

// Song mode on a long multi-track song: 28 minutes, nine tracks, with the
// drums and the bass humanized and the other seven tracks kept.
static void BM_RenderSongTwoParts(benchmark::State& bench)
{
    const int minutes = (int)bench.range(0);
    MidiRenderer::Options options;
    options.input = writeSong(benchFolder().getChildFile("song.mid"), minutes);
    options.output = benchFolder().getChildFile("song-humanized.mid");
    options.seed = 1;
    options.parts = {{MidiRenderer::Part::Kind::channel, 10, 1},
                     {MidiRenderer::Part::Kind::channel, 2, 2}};
    for (auto _ : bench)
    {
        const auto result = MidiRenderer::render(options);
        if (result.error.isNotEmpty())
            bench.SkipWithError(result.error.toRawUTF8());
    }
    bench.counters["music_s_per_s"] = benchmark::Counter(
        minutes * 60.0 * (double)bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSongTwoParts)
    ->Arg(28)
    ->ArgName("minutes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ten three-minute songs with --out-dir, one render at a time and two at
// once: the speed-up the cores give (each render is a process of its own).
static void BM_RenderBatch(benchmark::State& bench)
{
    const int jobs = (int)bench.range(0);
    const int files = 10, minutes = 3;
    juce::Array<juce::File> inputs;
    const auto inputFolder = benchFolder().getChildFile("batch-in");
    inputFolder.createDirectory();
    for (int i = 0; i < files; ++i)
        inputs.add(writeSong(inputFolder.getChildFile("song" + juce::String(i) + ".mid"), minutes));
    const auto outputFolder = benchFolder().getChildFile("batch-out");
    outputFolder.createDirectory();
    BatchRunner runner(juce::File(ORVANTHE_RENDER_PROGRAM), inputs, outputFolder,
                       {"--part", "ch10=drums", "--part", "ch2=bass", "--seed", "1"}, jobs);
    for (auto _ : bench)
    {
        const auto results = runner.run({});
        for (const auto& result : results)
            if (!result.ok)
                bench.SkipWithError(result.error.toRawUTF8());
    }
    bench.counters["music_s_per_s"] = benchmark::Counter(
        files * minutes * 60.0 * (double)bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBatch)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("jobs")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
