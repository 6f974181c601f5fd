#pragma once

#include "groove/Groove.h"

#include <cstddef>
#include <optional>

// Learns a groove from a Standard MIDI File (format 0 or 1) of a drum
// performance: every note-on of channel 10 (of every channel when the file
// has none there), placed in its bar by the file's meters and taken to its
// nearest sixteenth. Files from outside: read with the checks they need.
struct GrooveLearner
{
    // Performances are small; anything larger is refused before it is read.
    static constexpr std::size_t maxBytes = 8 * 1024 * 1024;

    struct Result
    {
        std::optional<Groove> groove;
        // Why the file was refused, when it was.
        juce::String problem;
    };

    static Result learn(const void* data, std::size_t size, const juce::String& name);
    static Result learn(const juce::File& file);
};
