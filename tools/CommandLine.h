#pragma once

#include "MidiRenderer.h"

#include <optional>

// orvanthe-render's command line: what to do, with which options.
class CommandLine
{
public:
    struct Parsed
    {
        MidiRenderer::Options options; // clip or song render of one file
        bool help = false;
        bool version = false;
        bool quiet = false;
        bool list = false;                    // --list IN.mid
        bool listGrooves = false;             // --list-grooves
        std::optional<juce::File> showGroove; // --show-groove FILE.mid
        juce::String showGrooveName;          // --show-groove NAME
        std::optional<juce::File> outputDir;  // --out-dir DIR IN.mid...
        juce::Array<juce::File> inputs;       // the files of --list and --out-dir
        int jobs = 0;                         // 0: one per core
        // The render options as given, for the renders of a batch.
        juce::StringArray renderArguments;
        juce::String error;
    };

    static Parsed parse(const juce::StringArray& arguments);
    static juce::String helpText();
    static juce::String versionText();
};
