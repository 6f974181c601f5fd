#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Reads one track chunk's events in the order the file has them (the
// framework's reader reorders events at one tick), each time-stamped with its
// tick. Shared by every reader of files from outside.
struct MidiTrackReader
{
    // Calls onEvent for each event until it returns false or the chunk ends.
    // Returns whether the chunk held whole events to its end.
    static bool read(const juce::uint8* data, int size,
                     const std::function<bool(const juce::MidiMessage&)>& onEvent);

    // Walks a whole file's chunks after its header, calling onTrack with
    // each track chunk's bytes (other chunks are skipped). Returns false,
    // having stopped, at a chunk whose size runs past the file's end.
    static bool forEachTrack(const juce::uint8* file, std::size_t size,
                             const std::function<void(const juce::uint8*, int)>& onTrack);
};
