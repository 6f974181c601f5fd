#pragma once

#include "processor/Take.h"

#include <juce_core/juce_core.h>

#include <optional>

// The take as the bytes of its Standard MIDI File: what the drag-out strip
// writes, and what the plug-in's state keeps so a take outlives the session.
// Reading accepts any bytes, since a session file can hold anything: only a
// file such as write() makes, within the limits below, becomes a take.
struct TakeFile
{
    // Larger takes are left out of the state (about two million events; a
    // ten-minute pad take at 64-sample blocks is about 73 KB).
    static constexpr std::size_t maxBytes = 8 * 1024 * 1024;
    // As for files given to the renderer: a few bytes can ask for years.
    static constexpr double maxHours = 24.0;

    // The file of a take with notes; empty for a take without notes.
    static juce::MemoryBlock write(const Take& take);

    struct ReadResult
    {
        std::optional<Take> take;
        juce::String problem; // why there is no take
    };

    // The take the bytes hold, positions in quarter notes from its start.
    // A take read and written again gives the same bytes.
    static ReadResult read(const void* data, std::size_t size);
};
