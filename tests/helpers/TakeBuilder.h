/*
 * Fills a MidiMessageAndTime from a message and a ppq position, and serialises a MidiFile to
 * memory, copying the stream's bytes into a vector.
 */
#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteInfo.h"
#include "recording/MidiFileFactory.h"

#include <vector>

// Makes take events and serialises MIDI files for byte comparisons.
inline MidiMessageAndTime takeEvent(const juce::MidiMessage& message, double ppq)
{
    MidiMessageAndTime event;
    event.message = message;
    event.ppqPosition = ppq;
    return event;
}

inline std::vector<juce::uint8> bytesOf(const juce::MidiFile& file)
{
    juce::MemoryOutputStream stream;
    // Written as a type 0 file.
    file.writeTo(stream, 0);
    const auto* data = static_cast<const juce::uint8*>(stream.getData());
    return {data, data + stream.getDataSize()};
}
