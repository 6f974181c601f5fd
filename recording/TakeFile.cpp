/*
 * Turns a take into Standard MIDI File bytes and back. write passes the take's notes, events and
 * tempo/meter to MidiFileFactory and streams the resulting file into a memory block. read first
 * checks the 22-byte head: MThd of length 6, format 0, one track, the factory's ticks per quarter
 * note, and an MTrk whose stated length is exactly the rest of the file. It then lets
 * MidiTrackReader feed each event to TakeBuilder, which pairs notes, sets tempo and meter events
 * apart and refuses what a take cannot hold. The first problem stops the read and becomes the
 * result's reason.
 */
#include "recording/TakeFile.h"

#include "processor/NoteEvents.h"
#include "recording/MidiFileFactory.h"
#include "recording/MidiTrackReader.h"

#include <array>
#include <cstring>

juce::MemoryBlock TakeFile::write(const Take& take)
{
    juce::MemoryBlock bytes;
    // A take without notes gives zero bytes, not even a file header.
    if (take.notes.empty())
        return bytes;
    juce::MemoryOutputStream stream(bytes, false);
    MidiFileFactory::createMidiFile(take.notes, take.events, take.tempoAndMeter).writeTo(stream, 0);
    // Flushed so the block holds what was written before it is returned.
    stream.flush();
    return bytes;
}

namespace
{
std::uint32_t bigEndian(const juce::uint8* d, int bytes)
{
    std::uint32_t value = 0;
    // Reads most significant byte first: 00 00 03 C0 gives 960.
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | d[i];
    return value;
}

// Turns a take file's events, in file order, into the take.
class TakeBuilder
{
public:
    // Returns a problem, or an empty string to go on.
    juce::String add(const juce::MidiMessage& m)
    {
        const double tick = m.getTimeStamp();
        const double position = tick / MidiFileFactory::ticksPerQuarterNote;
        // The span since the previous event is timed at the tempo in force before this event. For
        // example, 960 ticks at 0.5 s per quarter add 0.5 s, checked against 24 × 3600 = 86400 s.
        seconds += (tick - lastTick) / MidiFileFactory::ticksPerQuarterNote * secondsPerQuarter;
        lastTick = tick;
        if (seconds > TakeFile::maxHours * 3600.0)
            return "it lasts more than " + juce::String(TakeFile::maxHours) + " hours";
        // Any event after an end-of-track, a second end included, is refused.
        if (ended)
            return "it has events after its end";

        if (m.isEndOfTrackMetaEvent())
        {
            ended = true;
            return {};
        }
        if (m.isTrackNameEvent())
            return {};
        if (m.isTempoMetaEvent() || m.isTimeSignatureMetaEvent())
        {
            // A tempo of zero or less is still kept in the take, but it does not change the
            // timing.
            if (m.isTempoMetaEvent() && m.getTempoSecondsPerQuarterNote() > 0.0)
                secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
            take.tempoAndMeter.push_back(eventAt(m, position));
            return {};
        }
        if (!MidiFileFactory::canLiveInATrack(m))
            return "it holds an event a take never has";

        const auto* data = m.getRawData();
        const int size = m.getRawDataSize();
        if (NoteEvents::isNoteOn(data, size) || NoteEvents::isNoteOff(data, size))
        {
            // A key byte with the top bit set would also index past the 128 keys of sounding.
            if ((data[1] & 0x80) != 0)
                return "it holds a note with a wrong key";
            // Index of the note still open on this channel and key, or -1 for none.
            auto& open = sounding[(std::size_t)(data[0] & 0x0F)][data[1]];
            if (open >= 0) // a note-on of a sounding key ends the note too
                end((std::size_t)open, position);
            open = -1;
            if (NoteEvents::isNoteOn(data, size))
            {
                NoteInfo note;
                note.startPosition = position;
                note.noteNumber = data[1];
                note.velocity = data[2] & 0x7F;
                note.channel = (data[0] & 0x0F) + 1;
                open = (int)take.notes.size();
                take.notes.push_back(note);
                // The note lasts zero quarters from its start until its note-off comes, so a note
                // never closed keeps duration 0.
                end(take.notes.size() - 1, position); // until its note-off comes
            }
            return {};
        }
        // Every other allowed event is kept, with its position.
        take.events.push_back(eventAt(m, position));
        return {};
    }

    Take take;

private:
    static MidiMessageAndTime eventAt(const juce::MidiMessage& m, double position)
    {
        MidiMessageAndTime event;
        event.message = m;
        // The time stamp is cleared: the position in quarter notes from the take's start goes into
        // both position fields.
        event.message.setTimeStamp(0.0);
        event.ppqPosition = position;
        event.positionInBar = position;
        return event;
    }

    void end(std::size_t note, double position)
    {
        auto& n = take.notes[note];
        n.endPosition = position;
        n.duration = position - n.startPosition;
    }

    // Every key on every channel starts with no open note (-1).
    std::array<std::array<int, 128>, 16> sounding = []
    {
        std::array<std::array<int, 128>, 16> none;
        for (auto& channel : none)
            channel.fill(-1);
        return none;
    }();
    double lastTick = 0.0;
    double seconds = 0.0;
    // 0.5 s per quarter (120 bpm) until the first tempo event.
    double secondsPerQuarter = 0.5;
    bool ended = false;
};
} // namespace

TakeFile::ReadResult TakeFile::read(const void* data, std::size_t size)
{
    // The size is checked before any byte is read.
    if (size > maxBytes)
        return {{},
                "it is " + juce::String((juce::int64)size) + " bytes, more than the limit of " +
                    juce::String((juce::int64)(maxBytes / (1024 * 1024))) + " MiB"};
    const auto* d = static_cast<const juce::uint8*>(data);
    // 22 bytes are the 14-byte file head plus the 8-byte track head.
    if (d == nullptr || size < 22 || std::memcmp(d, "MThd", 4) != 0 || bigEndian(d + 4, 4) != 6)
        return {{}, "it is not a Standard MIDI File"};
    if (bigEndian(d + 8, 2) != 0 || bigEndian(d + 10, 2) != 1 ||
        bigEndian(d + 12, 2) != (std::uint32_t)MidiFileFactory::ticksPerQuarterNote ||
        std::memcmp(d + 14, "MTrk", 4) != 0)
        return {{}, "it is not a take's file (one track, 960 ticks per quarter note)"};
    const auto trackSize = (std::size_t)bigEndian(d + 18, 4);
    // The length must match exactly, so trailing bytes or a second track are refused.
    if (trackSize != size - 22)
        return {{},
                "its track is " + juce::String((juce::int64)trackSize) +
                    " bytes, but the file holds " + juce::String((juce::int64)(size - 22))};

    TakeBuilder builder;
    juce::String problem;
    const bool whole = MidiTrackReader::read(d + 22, (int)trackSize,
                                             [&](const juce::MidiMessage& m)
                                             {
                                                 problem = builder.add(m);
                                                 // Returning false stops the reader, and the read
                                                 // then reports the track as not whole.
                                                 return problem.isEmpty();
                                             });
    // Checked before whole, so the builder's reason wins over "damaged".
    if (problem.isNotEmpty())
        return {{}, problem};
    if (!whole)
        return {{}, "its track is damaged"};
    // A take without notes is refused, just as write makes no file for one.
    if (builder.take.notes.empty())
        return {{}, "it holds no notes"};
    return {std::move(builder.take), {}};
}
