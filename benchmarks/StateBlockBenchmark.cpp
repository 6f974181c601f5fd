#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

// A long fuzz run over state blocks: random byte changes, insertions and
// deletions of a saved block, each restored into a processor. Under the
// suite's Debug build a framework assertion fails the run; the parameters
// must stay valid whatever comes in.
static void BM_StateBlockMutations(benchmark::State& bench)
{
    audio_plugin::AudioPluginAudioProcessor source;
    source.getState().apvts.getParameter("intensity")->setValueNotifyingHost(0.6f);
    juce::MemoryBlock valid;
    source.getStateInformation(valid);

    audio_plugin::AudioPluginAudioProcessor processor;
    juce::Logger* quiet = nullptr;
    std::mt19937 random(99);
    const auto mutations = (int)bench.range(0);
    for (auto _ : bench)
    {
        auto* previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger(quiet); // refusals would flood the log
        for (int i = 0; i < mutations; ++i)
        {
            juce::MemoryBlock block(valid);
            for (int edits = 1 + (int)(random() % 6); edits > 0; --edits)
            {
                const auto at = random() % block.getSize();
                switch (random() % 3)
                {
                case 0:
                    block[at] = (char)(random() % 128);
                    break;
                case 1:
                    block.insert("<=\"/>a1-.", 1 + random() % 8, at);
                    break;
                default:
                    if (block.getSize() > 10)
                        block.removeSection(at, 1);
                    break;
                }
            }
            processor.setStateInformation(block.getData(), (int)block.getSize());
            const auto& state = processor.getState();
            if (!(state.intensity->load() >= 0.0f && state.intensity->load() <= 5.0f) ||
                state.getSelectedHumanizerType() < 1 || state.getSelectedHumanizerType() > 3)
            {
                bench.SkipWithError("a mutated block broke a parameter");
                break;
            }
        }
        juce::Logger::setCurrentLogger(previous);
    }
    bench.counters["blocks"] = mutations;
}
BENCHMARK(BM_StateBlockMutations)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
