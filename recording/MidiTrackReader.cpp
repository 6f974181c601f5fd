/*
 * Parses raw Standard MIDI File bytes: read walks one track chunk's delta times and events with
 * running status, and forEachTrack walks the chunks after the file's header, handing each track
 * chunk to read's caller.
 */
#include "recording/MidiTrackReader.h"

#include <cstring>

bool MidiTrackReader::read(const juce::uint8* data, int size,
                           const std::function<bool(const juce::MidiMessage&)>& onEvent)
{
    double time = 0;
    juce::uint8 lastStatusByte = 0;
    while (size > 0)
    {
        // The delta time is variable-length; a malformed one, or a delta with no event after it,
        // fails the chunk.
        const auto delay = juce::MidiMessage::readVariableLengthValue(data, size);
        if (!delay.isValid())
            return false;
        data += delay.bytesUsed;
        size -= delay.bytesUsed;
        time += delay.value;
        if (size <= 0)
            return false;
        int used = 0;
        const juce::MidiMessage message(data, size, used, lastStatusByte, time);
        if (used <= 0 || used > size)
            return false;
        size -= used;
        data += used;
        // Only channel messages set running status; system, sysex and meta events leave it
        // unchanged.
        if ((*message.getRawData() & 0xf0) != 0xf0)
            lastStatusByte = *message.getRawData();
        // A false from the callback stops reading early and still counts as success.
        if (!onEvent(message))
            return true;
    }
    return true;
}

bool MidiTrackReader::forEachTrack(const juce::uint8* file, std::size_t size,
                                   const std::function<void(const juce::uint8*, int)>& onTrack)
{
    // Skips the header chunk by the length in its bytes 4 to 7; fewer than 8 trailing bytes are
    // ignored.
    std::size_t position = 8 + juce::ByteOrder::bigEndianInt(file + 4);
    while (position + 8 <= size)
    {
        const auto chunkSize = (std::size_t)juce::ByteOrder::bigEndianInt(file + position + 4);
        const bool isTrack = std::memcmp(file + position, "MTrk", 4) == 0;
        position += 8;
        // Compared against what remains, so a huge declared size cannot overflow the sum.
        if (chunkSize > size - position)
            return false;
        if (isTrack)
            onTrack(file + position, (int)chunkSize);
        position += chunkSize;
    }
    return true;
}
