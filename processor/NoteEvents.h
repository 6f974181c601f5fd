#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How the engine classes a MIDI message: by its status byte and its third
// byte only.
struct NoteEvents
{
    static bool isNoteOn(const juce::uint8* data, int size) noexcept
    {
        return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0;
    }

    static bool isNoteOff(const juce::uint8* data, int size) noexcept
    {
        return size >= 3 &&
               ((data[0] & 0xF0) == 0x80 || ((data[0] & 0xF0) == 0x90 && data[2] == 0));
    }

    static bool isNoteOn(const juce::MidiMessage& m) noexcept
    {
        return isNoteOn(m.getRawData(), m.getRawDataSize());
    }

    static bool isNoteOff(const juce::MidiMessage& m) noexcept
    {
        return isNoteOff(m.getRawData(), m.getRawDataSize());
    }

    static bool isNote(const juce::MidiMessage& m) noexcept { return isNoteOn(m) || isNoteOff(m); }

    // The note number as a plain byte (0..255 for malformed data bytes).
    static int noteNumber(const juce::MidiMessage& m) noexcept { return m.getRawData()[1]; }

    static int velocity(const juce::MidiMessage& m) noexcept { return m.getRawData()[2]; }
};
