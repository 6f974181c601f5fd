#pragma once

#include "SongFile.h"
#include "groove/Groove.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Plays a Standard MIDI File through the real processor as a host would.
// Clip mode writes the take (and optionally the live output) as the drag-out
// strip would; song mode humanizes the parts it is given and keeps the rest
// of the song as it is.
class MidiRenderer
{
public:
    enum class ProgressStage
    {
        playing,
        writing
    };

    // One part of a song: the events of a channel (ch1 to ch16) or of a
    // track (track1 up), with the humanizer type it runs through.
    struct Part
    {
        enum class Kind
        {
            channel,
            track
        };
        Kind kind = Kind::channel;
        int number = 10;
        int type = 1;

        juce::String selector() const;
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
        bool exactLiveTiming = false;
        // A performance whose groove every part takes, learned as the render
        // starts; else a groove of the library or the user's pool by name.
        std::optional<juce::File> grooveFile;
        juce::String grooveName;
        // What render() learned from it.
        std::shared_ptr<const Groove> groove;
        double maxHours = 24.0;
        // Empty: clip mode. Otherwise song mode with these parts.
        std::vector<Part> parts;
        // Called as the render moves on: the stage, and the share of it done (0 to 1).
        std::function<void(ProgressStage, double)> onProgress;
    };

    static constexpr juce::int64 maxInputBytes = SongFile::maxInputBytes;

    struct PartSummary
    {
        juce::String selector;
        int type = 1;
        std::optional<std::uint32_t> seed;
        int notesIn = 0;
        int notesOut = 0;
    };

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
        std::vector<PartSummary> parts; // song mode

        juce::String toText() const;
    };

    struct Result
    {
        juce::String error; // empty on success
        Summary summary;
    };

    static Result render(const Options& options);

    // The seed a song part runs with: derived from --seed and the part's
    // selector alone, so a part's result never depends on the other parts.
    static std::uint32_t partSeed(std::uint32_t seed, const Part& part);
};
