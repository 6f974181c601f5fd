#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class MidiRecorder;

// The one message-thread timer of all the recorders in the process (a session
// holds dozens): it hands their finished runs over and grows their storage
// ahead. It ticks every busyIntervalMs while any recorder is recording or has
// a run to hand over, and only every idleIntervalMs otherwise.
//
// Hosts create and destroy instances on threads of their own while the timer
// runs on the message thread: adding and removing a recorder waits for a
// tick in progress, and the timer itself is deleted on the message thread.
class RecorderTimer : private juce::Timer
{
public:
    static constexpr int busyIntervalMs = 10;
    static constexpr int idleIntervalMs = 100;

    // The process's timer, made by the first recorder that asks.
    static std::shared_ptr<RecorderTimer> shared();

    void add(MidiRecorder* recorder);
    void remove(MidiRecorder* recorder);

    // Ticks so far in this process (for the idle cost measurements).
    static std::uint64_t ticks() { return tickCount.load(std::memory_order_relaxed); }

private:
    RecorderTimer();
    ~RecorderTimer() override;
    static void release(RecorderTimer* timer);

    void timerCallback() override;

    std::mutex mutex;
    std::vector<MidiRecorder*> recorders;
    bool stopping = false;
    static std::atomic<std::uint64_t> tickCount;
};
