#pragma once

#include <juce_core/juce_core.h>

// The framework's file logger with a bracketed local time stamp on every line.
class CustomLogger : public juce::FileLogger
{
public:
    CustomLogger(const juce::File& file, const juce::String& welcomeMessage);
    ~CustomLogger() override;

    void logMessage(const juce::String& message) override;

    // "10 Dec 2026 8:05:08pm"
    static juce::String formatTimestamp(juce::Time time);

    // The log file in the user's application-data folder.
    static juce::File getDefaultLogFile();
};
