/*
 * Checks the log file writer: the twelve-hour timestamp format, the header and bracket-stamped
 * lines it writes, trimming of an oversized file when a logger is created, and how the processor
 * uses it. Each processor instance writes a header when constructed and an end line when
 * destroyed. File tests either work in a fresh temporary folder or delete or replace the default
 * log file first.
 */
#include "processor/CustomLogger.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::File freshTempFolder()
{
    // createTempFile returns a unique name that does not exist yet; it is made into a folder here
    // so each test gets its own log location.
    auto folder = juce::File::createTempFile("orvanthe-log");
    folder.createDirectory();
    return folder;
}
} // namespace

TEST(CustomLogger, TimestampUsesATwelveHourClock)
{
    const struct
    {
        int hours, minutes, seconds;
        const char* text;
    } cases[] = {{20, 5, 8, "10 Dec 2026 8:05:08pm"},
                 {0, 30, 0, "10 Dec 2026 12:30:00am"},
                 {12, 0, 59, "10 Dec 2026 12:00:59pm"},
                 {9, 41, 7, "10 Dec 2026 9:41:07am"}};
    // juce::Time months count from zero, so 11 is December; midnight reads as 12am and noon as
    // 12pm.
    for (const auto& c : cases)
        EXPECT_EQ(CustomLogger::formatTimestamp(
                      juce::Time(2026, 11, 10, c.hours, c.minutes, c.seconds, 0, true)),
                  c.text);
}

TEST(CustomLogger, WritesTheRunHeaderAndStampedLines)
{
    const auto file = freshTempFolder().getChildFile("Logs.txt");
    {
        CustomLogger logger(file, "Orvanthe Log started");
        logger.logMessage("hello");
    }
    const auto text = file.loadFileAsString();
    // The header is a blank line, a row of 58 stars, the given welcome text and a "Log started:"
    // line, each ending in CRLF.
    const juce::String header = "\r\n" + juce::String::repeatedString("*", 58) +
                                "\r\nOrvanthe Log started\r\nLog started: ";
    EXPECT_TRUE(text.startsWith(header)) << text;
    const auto lines = juce::StringArray::fromLines(text);
    // "", stars, welcome, "Log started: ...", "", "[...] hello", ""
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_TRUE(lines[5].startsWith("[") && lines[5].endsWith("] hello")) << lines[5];
    EXPECT_TRUE(text.endsWith("] hello\r\n"));
}

TEST(CustomLogger, TrimsALargeLogAtCreation)
{
    const auto file = freshTempFolder().getChildFile("Logs.txt");
    juce::String big;
    // Builds just over 200 KiB of whole lines, more than the limit the logger trims to.
    for (int line = 0; big.length() < 200 * 1024; ++line)
        big << "old line number " << line << " with some padding text\r\n";
    file.replaceWithText(big);

    {
        CustomLogger logger(file, "Orvanthe Log started");
    }

    const auto text = file.loadFileAsString();
    // The file is cut to 131072 bytes (128 KiB) before the new header is added; the 512 bytes of
    // slack cover that header.
    EXPECT_LE(file.getSize(), 131072 + 512); // trimmed, then the new header appended
    EXPECT_TRUE(text.startsWithChar('\n') || text.startsWith("\r\n") || text.startsWith("old line"))
        << text.substring(0, 40);
    EXPECT_TRUE(text.contains("Orvanthe Log started"));
    // No partial line at the head: the first non-empty line is a whole old line.
    const auto firstLine = juce::StringArray::fromLines(text.trimStart())[0];
    EXPECT_TRUE(firstLine.startsWith("old line number ")) << firstLine;
}

TEST(CustomLogger, ProcessorOpensAndClosesARun)
{
    const auto file = CustomLogger::getDefaultLogFile();
    EXPECT_TRUE(file.getFullPathName().endsWith(".config/Orvanthe/Logs.txt"));
    file.deleteFile();
    {
        // Two processors in a row must each open and close their own run in the same file, giving
        // two headers and two end lines.
        audio_plugin::AudioPluginAudioProcessor first;
    }
    {
        audio_plugin::AudioPluginAudioProcessor second;
    }
    const auto lines = juce::StringArray::fromLines(file.loadFileAsString());
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[2], "Orvanthe Log started");
    EXPECT_TRUE(lines[5].endsWith("] Orvanthe version v1.0.0")) << lines[5];
    int headers = 0, ends = 0;
    for (const auto& line : lines)
    {
        headers += line == "Orvanthe Log started";
        ends += line.endsWith("] Orvanthe Log ended");
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("] Orvanthe Log ended"));
}

TEST(CustomLogger, UnwritableLogFolderDoesNotStopTheProcessor)
{
    const auto file = CustomLogger::getDefaultLogFile();
    const auto folder = file.getParentDirectory();
    // Clears the folder and then makes sure its parent exists, so the plain file below can take
    // the folder's place.
    folder.deleteRecursively();
    folder.getParentDirectory().createDirectory();
    // A plain file where the folder should be: the folder cannot be made.
    // (Tests run as root, so permission bits alone would not stop writing.)
    ASSERT_TRUE(folder.replaceWithText("not a folder"));

    {
        audio_plugin::AudioPluginAudioProcessor processor;
        juce::AudioBuffer<float> audio(2, 64);
        juce::MidiBuffer midi;
        // A block and a log write with nowhere to log must still run without throwing or crashing.
        processor.processBlock(audio, midi);
        juce::Logger::writeToLog("a line that goes nowhere");
    }
    EXPECT_TRUE(folder.existsAsFile());
    EXPECT_FALSE(file.exists());
    folder.deleteFile();
}
