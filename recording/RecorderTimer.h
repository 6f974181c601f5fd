#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

class MidiRecorder;

// The one message-thread timer of all the recorders in the process (a session
// holds dozens): it hands their finished runs over and grows their storage
// ahead. It ticks every busyIntervalMs while any recorder is recording or has
// a run to hand over, and only every idleIntervalMs otherwise.
class RecorderTimer : private juce::Timer
{
public:
    static constexpr int busyIntervalMs = 10;
    static constexpr int idleIntervalMs = 100;

    RecorderTimer();
    ~RecorderTimer() override;

    // Message thread.
    void add(MidiRecorder* recorder);
    void remove(MidiRecorder* recorder);

    // Ticks so far in this process (for the idle cost measurements).
    static std::uint64_t ticks() { return tickCount.load(std::memory_order_relaxed); }

private:
    void timerCallback() override;

    std::vector<MidiRecorder*> recorders;
    static std::atomic<std::uint64_t> tickCount;
};
