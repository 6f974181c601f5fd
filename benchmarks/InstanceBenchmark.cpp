#include "processor/PluginProcessor.h"
#include "recording/RecorderTimer.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// What idle instances cost a host that holds dozens: the time to create
// them, resident memory per instance (prepared as a host prepares them, 48 kHz, 64-sample blocks,
// no editor) and the message-thread timer ticks a second while all of them sit idle.
namespace
{
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Times this thread went to sleep and was woken again so far.
long wakeUps()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return 0;
}
} // namespace

static void BM_IdleInstances(benchmark::State& bench)
{
    const auto count = (int)bench.range(0);
    for (auto _ : bench)
    {
        const double before = residentMiB();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::vector<std::unique_ptr<audio_plugin::AudioPluginAudioProcessor>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back(std::make_unique<audio_plugin::AudioPluginAudioProcessor>());
            instances.back()->prepareToPlay(48000.0, 64);
        }
        const double after = residentMiB();
        bench.counters["msToCreate"] = juce::Time::getMillisecondCounterHiRes() - started;

        const auto ticks = RecorderTimer::ticks();
        const auto woken = wakeUps();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2000);
        bench.counters["messageThreadWakeUpsPerSecond"] = (double)(wakeUps() - woken) / 2.0;
        bench.counters["timerTicksPerSecond"] = (double)(RecorderTimer::ticks() - ticks) / 2.0;
        bench.counters["MiBPerInstance"] = (after - before) / count;
        bench.counters["MiBInAll"] = after - before;
    }
}
BENCHMARK(BM_IdleInstances)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
