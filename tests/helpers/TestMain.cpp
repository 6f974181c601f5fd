#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // The log lives in the user's application-data folder, dragged takes in
    // the cache folder, the groove pool in the data folder, and files are
    // made in the temporary folder: each test process gets its own of all, so tests never write
    // into the real home and parallel runs never share files.
    char pattern[] = "/tmp/orvanthe-test-home.XXXXXX";
    const char* home = mkdtemp(pattern);
    if (home != nullptr)
    {
        const std::string temporary = std::string(home) + "/tmp";
        setenv("HOME", home, 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
        if (mkdir(temporary.c_str(), 0700) == 0)
            setenv("TMPDIR", temporary.c_str(), 1);
    }

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        // Parameter trees need the message manager; no display is opened.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (home != nullptr)
        juce::File(home).deleteRecursively();
    return result;
}
