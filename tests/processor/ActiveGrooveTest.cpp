#include "processor/ActiveGroove.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A groove whose every value is its serial number, so a reader sees at once
// whether it got one whole groove.
std::shared_ptr<const Groove> grooveNumbered(int serial)
{
    Groove groove;
    groove.name = juce::String(serial);
    Groove::Meter meter;
    meter.steps.assign(16, {serial, (double)serial, (double)serial});
    groove.meters.push_back(meter);
    return std::make_shared<const Groove>(std::move(groove));
}
} // namespace

// The audio thread takes the groove once a block while two other threads
// (the message thread and a host's) replace it: every groove it takes is
// whole and alive (ThreadSanitizer and AddressSanitizer watch), and replaced
// grooves are freed once the audio thread has moved on.
TEST(ActiveGroove, AudioThreadTakesWholeGroovesWhileOthersReplaceThem)
{
    ActiveGroove active;
    std::atomic<bool> done{false};
    std::atomic<long> wholeReads{0};
    std::atomic<long> tornReads{0};
    std::thread audio(
        [&]
        {
            while (!done.load())
            {
                const auto* groove = active.acquire();
                if (groove == nullptr)
                    continue;
                const auto& steps = groove->meters.front().steps;
                const int serial = steps.front().hits;
                bool whole = groove->name == juce::String(serial);
                for (const auto& step : steps)
                    whole = whole && step.hits == serial &&
                            juce::exactlyEqual(step.timing, (double)serial);
                (whole ? wholeReads : tornReads)++;
            }
        });
    std::vector<std::weak_ptr<const Groove>> replaced;
    std::thread host(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                active.set(grooveNumbered(100000 + i));
        });
    for (int i = 0; i < 2000; ++i)
    {
        auto groove = grooveNumbered(i);
        replaced.push_back(groove);
        active.set(std::move(groove));
        if (i % 500 == 0)
            active.set(nullptr);
    }
    host.join();
    done = true;
    audio.join();
    EXPECT_GT(wholeReads.load(), 0);
    EXPECT_EQ(tornReads.load(), 0);

    // Once more with the audio thread past everything: what it held goes too.
    active.acquire();
    active.set(grooveNumbered(-1));
    active.acquire();
    active.set(grooveNumbered(-2));
    long alive = 0;
    for (const auto& groove : replaced)
        alive += groove.expired() ? 0 : 1;
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(active.get()->name, "-2");
}
