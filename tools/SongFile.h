#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A Standard MIDI File as a song: its format, division and tracks, read with
// the checks an untrusted file needs, and written back in the same form.
class SongFile
{
public:
    // Inputs above this size are refused before they are read.
    static constexpr juce::int64 maxInputBytes = 64 * 1024 * 1024;

    // Reads and checks the file; returns why it cannot be used, or nothing.
    juce::String read(const juce::File& file);

    int format = 1;
    int ticksPerQuarterNote = 480;
    // As the framework reads them: at one tick, a key's note-off before its note-on.
    std::vector<juce::MidiMessageSequence> tracks;
    // The same events in the order the file has them, for writing the song back.
    std::vector<juce::MidiMessageSequence> fileOrderTracks;

    // Every track's events in one sequence, sorted by tick (ties in track order).
    juce::MidiMessageSequence merged() const;

    // A track's name from its first track-name event, or empty.
    juce::String trackName(int track) const;

    // What --list prints: the tracks and channels, with note counts.
    juce::String describe(const juce::String& fileName) const;

    // Writes tracks in the given format and division through a temporary
    // file, so a failure never leaves a partial file.
    static bool write(const juce::File& target, const juce::MidiFile& file, int format);
};
