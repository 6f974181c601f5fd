#include "recording/RecorderTimer.h"

#include "recording/MidiRecorder.h"

#include <algorithm>

std::atomic<std::uint64_t> RecorderTimer::tickCount{0};

std::shared_ptr<RecorderTimer> RecorderTimer::shared()
{
    static std::mutex creation;
    static std::weak_ptr<RecorderTimer> current;
    const std::lock_guard lock(creation);
    auto timer = current.lock();
    if (timer == nullptr)
    {
        timer = std::shared_ptr<RecorderTimer>(new RecorderTimer(), &RecorderTimer::release);
        current = timer;
    }
    return timer;
}

void RecorderTimer::release(RecorderTimer* timer)
{
    {
        const std::lock_guard lock(timer->mutex);
        timer->stopping = true;
    }
    timer->stopTimer();
    // A tick may already be on its way on the message thread: the timer goes
    // there, after it. The posted call owns it, so it also goes when the
    // message loop shuts down before running the call (a plug-in being
    // unloaded): a timer left behind would keep the framework's timer thread
    // running in an unloaded library.
    const std::shared_ptr<RecorderTimer> owner(timer, [](RecorderTimer* t) { delete t; });
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
        juce::MessageManager::callAsync([owner] {});
}

RecorderTimer::RecorderTimer()
{
    startTimer(idleIntervalMs);
}

RecorderTimer::~RecorderTimer() = default;

void RecorderTimer::add(MidiRecorder* recorder)
{
    const std::lock_guard lock(mutex);
    recorders.push_back(recorder);
}

void RecorderTimer::remove(MidiRecorder* recorder)
{
    const std::lock_guard lock(mutex);
    recorders.erase(std::remove(recorders.begin(), recorders.end(), recorder), recorders.end());
}

void RecorderTimer::timerCallback()
{
    tickCount.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(mutex);
    if (stopping)
        return;
    bool busy = false;
    for (auto* recorder : recorders)
    {
        recorder->processHandOvers();
        busy = busy || recorder->isBusy();
    }
    const int interval = busy ? busyIntervalMs : idleIntervalMs;
    if (getTimerInterval() != interval)
        startTimer(interval);
}
