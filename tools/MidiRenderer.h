#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plays a Standard MIDI File through the real processor as a host would,
// and writes the take (and optionally the live output) as MIDI files.
class MidiRenderer
{
public:
    enum class ProgressStage
    {
        playing,
        writing
    };

    struct Options
    {
        juce::File input;
        juce::File output;
        std::optional<juce::File> liveOutput;
        int type = 1;
        float intensity = 1.8f;
        float timing = 0.9f;
        float randomness = 0.0f;
        std::optional<std::uint32_t> seed;
        double sampleRate = 48000.0;
        int blockSize = 512;
        double maxHours = 24.0;
        // Called as the render moves on: the stage, and the share of it done (0 to 1).
        std::function<void(ProgressStage, double)> onProgress;
    };

    // Inputs above this size are refused before they are read.
    static constexpr juce::int64 maxInputBytes = 64 * 1024 * 1024;

    struct Summary
    {
        int notesIn = 0;
        int notesOut = 0;
        std::vector<double> tempos;
        std::vector<std::string> timeSignatures;
        double meanTimingChangeMs = 0.0;
        double largestTimingChangeMs = 0.0;
        int smallestVelocityChange = 0;
        int largestVelocityChange = 0;

        juce::String toText() const;
    };

    struct Result
    {
        juce::String error; // empty on success
        Summary summary;
    };

    struct ParsedArguments
    {
        Options options;
        bool help = false;
        bool version = false;
        bool quiet = false;
        juce::String error;
    };

    static ParsedArguments parseArguments(const juce::StringArray& arguments);
    static juce::String helpText();
    static juce::String versionText();

    static Result render(const Options& options);
};
