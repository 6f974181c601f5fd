/*
 * Wraps the framework's file logger so every line is prefixed with the current local time in
 * brackets, and names the default log file in the user's application-data folder.
 */
#include "processor/CustomLogger.h"

CustomLogger::CustomLogger(const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger(file, welcomeMessage)
{
}

CustomLogger::~CustomLogger() = default;

void CustomLogger::logMessage(const juce::String& message)
{
    juce::FileLogger::logMessage("[" + formatTimestamp(juce::Time::getCurrentTime()) + "] " +
                                 message);
}

juce::String CustomLogger::formatTimestamp(juce::Time time)
{
    // Date, time and seconds, on a 12-hour clock.
    return time.toString(true, true, true, false);
}

juce::File CustomLogger::getDefaultLogFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Orvanthe")
        .getChildFile("Logs.txt");
}
