#include "processor/ProcessLog.h"

ProcessLog::ProcessLog()
{
    const auto file = CustomLogger::getDefaultLogFile();
    // A folder that cannot be made only costs us the log lines.
    file.getParentDirectory().createDirectory();
    logger = std::make_unique<CustomLogger>(file, "Orvanthe Log started");
    juce::Logger::setCurrentLogger(logger.get());
}

ProcessLog::~ProcessLog()
{
    // Something else may have installed its own logger since; leave that one.
    if (juce::Logger::getCurrentLogger() == logger.get())
        juce::Logger::setCurrentLogger(nullptr);
}
