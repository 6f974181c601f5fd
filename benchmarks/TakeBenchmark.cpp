#include "helpers/DirectTake.h"
#include "helpers/TakeBuilder.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Finalising a take and building its file, at sizes of long real runs: notes
// with their note-offs plus an expression controller in between.
namespace
{
// notes: note-on/note-off pairs half a quarter apart; controllers spread evenly.
std::vector<MidiMessageAndTime> makeShiftedList(int notes, int controllers)
{
    std::vector<MidiMessageAndTime> list;
    list.reserve((size_t)(2 * notes + controllers));
    const double length = notes * 0.5;
    int controller = 0;
    for (int i = 0; i < notes; ++i)
    {
        const double start = i * 0.5;
        while (controller < controllers && controller * length / controllers < start)
        {
            list.push_back(takeEvent(juce::MidiMessage::controllerEvent(1, 11, controller % 128),
                                     controller * length / controllers));
            ++controller;
        }
        list.push_back(
            takeEvent(juce::MidiMessage::noteOn(1, 36 + i % 24, juce::uint8{100}), start));
        list.push_back(takeEvent(juce::MidiMessage::noteOff(1, 36 + i % 24), start + 0.25));
    }
    return list;
}

void recordInto(audio_plugin::AudioPluginAudioProcessor& processor,
                const std::vector<MidiMessageAndTime>& list)
{
    auto& recorder = processor.getMidiRecorder();
    recorder.reserve(list.size());
    juce::MidiBuffer midi;
    for (const auto& event : list)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setPpqPosition(event.ppqPosition);
        position.setPpqPositionOfLastBarStart(std::floor(event.ppqPosition / 4.0) * 4.0);
        midi.clear();
        midi.addEvent(event.message, 0);
        recorder.recordBlock(position, midi);
    }
}

void setSizeCounters(benchmark::State& bench)
{
    bench.counters["notes"] = (double)bench.range(0);
    bench.counters["controllers"] = (double)bench.range(1);
}
} // namespace

static void BM_SetNotesAndEvents(benchmark::State& bench)
{
    const auto list = makeShiftedList((int)bench.range(0), (int)bench.range(1));
    audio_plugin::AudioPluginAudioProcessor processor;
    processor.getState().isPlaying = true;
    processor.getState().apvts.getParameter("randomness")->setValueNotifyingHost(0.2f);
    for (auto _ : bench)
    {
        bench.PauseTiming();
        recordInto(processor, list);
        bench.ResumeTiming();
        auto take = processor.getMidiRecorder().setNotesAndEvents();
        benchmark::DoNotOptimize(take.notes.data());
        bench.PauseTiming();
        take = {}; // freeing is not part of the audio callback's work here
        bench.ResumeTiming();
    }
    setSizeCounters(bench);
}
BENCHMARK(BM_SetNotesAndEvents)
    ->Args({1000, 10000})
    ->Args({10000, 100000})
    ->Args({50000, 340000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_PairNotesIndexed(benchmark::State& bench)
{
    const auto list = makeShiftedList((int)bench.range(0), (int)bench.range(1));
    for (auto _ : bench)
        benchmark::DoNotOptimize(MidiRecorder::pairNotes(list, 0.0, 1e9).data());
    setSizeCounters(bench);
}
BENCHMARK(BM_PairNotesIndexed)
    ->Args({1000, 10000})
    ->Args({10000, 100000})
    ->Unit(benchmark::kMillisecond);

static void BM_PairNotesDirect(benchmark::State& bench)
{
    const auto list = makeShiftedList((int)bench.range(0), (int)bench.range(1));
    for (auto _ : bench)
        benchmark::DoNotOptimize(direct::pairNotes(list, 0.0, 1e9).data());
    setSizeCounters(bench);
}
BENCHMARK(BM_PairNotesDirect)
    ->Args({1000, 10000})
    ->Args({10000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

namespace
{
// A pad take as the processor records it: four-note chords, one every half
// beat, held until the next, played at 120 bpm through 64-sample blocks at 48 kHz, so the
// Pad type adds its expression controller to every block.
struct PadTake
{
    audio_plugin::AudioPluginAudioProcessor processor{EngineSeeds{1, 2, 3, 4, 5}};

    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    } playHead;

    explicit PadTake(int notes)
    {
        constexpr int blockSize = 64;
        constexpr double sampleRate = 48000.0, bpm = 120.0;
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(sampleRate, blockSize);
        auto* type = processor.getState().apvts.getParameter("type");
        type->setValueNotifyingHost(type->convertTo0to1(3.0f));

        const double perBlock = blockSize / sampleRate * bpm / 60.0;
        const int chords = (notes + 3) / 4;
        const auto blocks = (std::int64_t)std::ceil(chords * 0.5 / perBlock) + 1;
        processor.getMidiRecorder().reserve((std::size_t)(2 * notes + blocks + 16));
        juce::AudioBuffer<float> audio(2, blockSize);
        juce::MidiBuffer midi;
        int chord = 0;
        playHead.info.setIsPlaying(true);
        playHead.info.setBpm(bpm);
        playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        for (std::int64_t block = 0; block < blocks; ++block)
        {
            const double ppq = (double)block * perBlock;
            playHead.info.setPpqPosition(ppq);
            playHead.info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
            midi.clear();
            if (chord < chords && ppq + perBlock > chord * 0.5)
            {
                for (const int key : {48, 52, 55, 59})
                {
                    if (chord > 0)
                        midi.addEvent(juce::MidiMessage::noteOff(2, key), 0);
                    midi.addEvent(juce::MidiMessage::noteOn(2, key, juce::uint8{90}), 0);
                }
                ++chord;
            }
            processor.processBlock(audio, midi);
        }
        playHead.info.setIsPlaying(false);
        midi.clear();
        processor.processBlock(audio, midi);
        processor.getMidiRecorder().processHandOvers();
        processor.setPlayHead(nullptr);
    }
};
} // namespace

// The dragged-out file of a pad take (notes, and controller 11 every 64
// samples): the time to build and write it, and its size.
static void BM_BuildAndWriteMidiFile(benchmark::State& bench)
{
    PadTake take((int)bench.range(0));
    auto& state = take.processor.getState();
    MidiFileFactory factory(state);
    std::size_t bytes = 0;
    for (auto _ : bench)
    {
        juce::MemoryOutputStream stream;
        factory.createMidiFile(state.notes).writeTo(stream, 0);
        bytes = stream.getDataSize();
        benchmark::DoNotOptimize(bytes);
    }
    bench.counters["notes"] = (double)state.notes.size();
    bench.counters["events"] = (double)state.events.size();
    bench.counters["fileBytes"] = (double)bytes;
}
// 9600 notes: a 10-minute take.
BENCHMARK(BM_BuildAndWriteMidiFile)
    ->Arg(1000)
    ->Arg(9600)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

namespace
{
struct StoppedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(false);
        info.setBpm(120.0);
        info.setPpqPosition(0.0);
        return info;
    }
};
} // namespace

// The audio thread's share of a transport stop after a run of this size: the
// run is handed to the message thread, which finalises it (not timed here).
static void BM_StopTransition(benchmark::State& bench)
{
    const auto list = makeShiftedList((int)bench.range(0), (int)bench.range(1));
    audio_plugin::AudioPluginAudioProcessor processor;
    StoppedPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    // Every size meets the stop with the caches in the same (cold) state, as
    // after a long run; otherwise a small run would find everything cached.
    std::vector<char> evict(64 * 1024 * 1024);
    for (auto _ : bench)
    {
        processor.getState().isPlaying = true;
        recordInto(processor, list);
        midi.clear();
        for (std::size_t i = 0; i < evict.size(); i += 64)
            evict[i] = (char)(evict[i] + 1);
        benchmark::DoNotOptimize(evict.data());

        // Timed by hand: only the stop block itself.
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(audio, midi);
        const auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());

        processor.getMidiRecorder().processHandOvers();
    }
    processor.setPlayHead(nullptr);
    setSizeCounters(bench);
}
// Each round records a whole run first: a fixed count keeps the wall time sane.
BENCHMARK(BM_StopTransition)
    ->Args({1000, 10000})
    ->Args({10000, 100000})
    ->Args({50000, 340000})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->UseManualTime();

// A pad take kept in the plug-in's state: saving the state (the take's file
// follows the parameters) and restoring it into a new instance, which reads
// the file back through its checks. stateBytes: what a host stores.
static void BM_TakeStateRoundTrip(benchmark::State& bench)
{
    PadTake take((int)bench.range(0));
    juce::MemoryBlock block;
    std::size_t restoredNotes = 0;
    for (auto _ : bench)
    {
        take.processor.getStateInformation(block);
        audio_plugin::AudioPluginAudioProcessor restored;
        restored.setStateInformation(block.getData(), (int)block.getSize());
        restoredNotes = restored.getState().notes.size();
        benchmark::DoNotOptimize(restoredNotes);
    }
    if (restoredNotes != take.processor.getState().notes.size())
        bench.SkipWithError("the restored take lost notes");
    bench.counters["notes"] = (double)restoredNotes;
    bench.counters["stateBytes"] = (double)block.getSize();
}
// 9600 notes: a 10-minute pad take at 64-sample blocks; 50000: 52 minutes.
BENCHMARK(BM_TakeStateRoundTrip)
    ->Arg(1000)
    ->Arg(9600)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
