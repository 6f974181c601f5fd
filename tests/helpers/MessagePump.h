#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Runs the message loop so that posted calls execute.
inline void pumpMessages(int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        pumpMessages(5);
    }
    return true;
}

// Runs every call posted so far, however loaded the machine: the queue is
// first in, first out, so once a marker posted now has run, so have they.
inline bool pumpPostedMessages(int timeoutMs = 10000)
{
    auto reached = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([reached] { *reached = true; });
    return pumpUntil([&] { return *reached; }, timeoutMs);
}
