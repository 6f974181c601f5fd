#pragma once

#include "processor/CustomLogger.h"

#include <memory>

// The log file of every instance in the process, installed as the current
// logger by the first and removed after the last. Hosts create and destroy
// instances on threads of their own while the message thread may be writing
// a line: one instance's logger going away under another thread's write
// crashed hosts. Held through a juce::SharedResourcePointer.
class ProcessLog
{
public:
    ProcessLog();
    ~ProcessLog();

private:
    std::unique_ptr<CustomLogger> logger;
};
