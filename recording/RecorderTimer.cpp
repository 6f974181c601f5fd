#include "recording/RecorderTimer.h"

#include "recording/MidiRecorder.h"

#include <algorithm>

std::atomic<std::uint64_t> RecorderTimer::tickCount{0};

RecorderTimer::RecorderTimer()
{
    startTimer(idleIntervalMs);
}

RecorderTimer::~RecorderTimer()
{
    stopTimer();
}

void RecorderTimer::add(MidiRecorder* recorder)
{
    recorders.push_back(recorder);
}

void RecorderTimer::remove(MidiRecorder* recorder)
{
    recorders.erase(std::remove(recorders.begin(), recorders.end(), recorder), recorders.end());
}

void RecorderTimer::timerCallback()
{
    tickCount.fetch_add(1, std::memory_order_relaxed);
    bool busy = false;
    // By index: a recorder's observers may add or remove recorders.
    for (std::size_t i = 0; i < recorders.size(); ++i)
    {
        recorders[i]->processHandOvers();
        busy = busy || (i < recorders.size() && recorders[i]->isBusy());
    }
    const int interval = busy ? busyIntervalMs : idleIntervalMs;
    if (getTimerInterval() != interval)
        startTimer(interval);
}
