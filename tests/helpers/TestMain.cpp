#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // The log lives in the user's application-data folder: never let a test
    // write into the real home.
    char pattern[] = "/tmp/orvanthe-test-home.XXXXXX";
    if (const char* home = mkdtemp(pattern))
    {
        setenv("HOME", home, 1);
        unsetenv("XDG_CONFIG_HOME");
    }

    ::testing::InitGoogleTest(&argc, argv);
    // Parameter trees need the message manager; no display is opened.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
