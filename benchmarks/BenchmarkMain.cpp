#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The processor logs into the user's folder: keep benchmarks out of it.
    char pattern[] = "/tmp/orvanthe-bench-home.XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home != nullptr)
        setenv("HOME", home, 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (home != nullptr)
        juce::File(home).deleteRecursively();
    return 0;
}
