#include "recording/MidiFileFactory.h"

#include "processor/State.h"
#include "recording/MidiTrackWriter.h"

#include <algorithm>

bool MidiFileFactory::canLiveInATrack(const juce::MidiMessage& message)
{
    // A track holds channel messages and sysex. System common and real-time
    // bytes (clock, active sensing, FF reset) would be read back as meta
    // events or garbage, and a stray data byte has no status at all.
    if (message.getRawDataSize() < 1)
        return false;
    const auto status = message.getRawData()[0];
    return (status >= 0x80 && status < 0xF0) || (status == 0xF0 && message.isSysEx());
}

juce::MidiFile MidiFileFactory::createMidiFile(const std::vector<NoteInfo>& notes) const
{
    return createMidiFile(notes, state.events, state.tempoAndMeter);
}

juce::MidiFile MidiFileFactory::createMidiFile(const std::vector<NoteInfo>& notes,
                                               const std::vector<MidiMessageAndTime>& events,
                                               const std::vector<MidiMessageAndTime>& tempoAndMeter)
{
    MidiTrackWriter writer;
    writer.addEvent(juce::MidiMessage::textMetaEvent(3, "Melody"), 0.0, false);

    // Events from before the take's first bar (a program change, the volume,
    // the tempo) still set up what follows: they go at its start, in order.
    for (const auto& event : tempoAndMeter)
        writer.addEvent(event.message, std::max(0.0, event.ppqPosition) * ticksPerQuarterNote,
                        false);
    for (const auto& event : events)
        if (canLiveInATrack(event.message))
            writer.addEvent(event.message, std::max(0.0, event.ppqPosition) * ticksPerQuarterNote,
                            true);

    for (const auto& note : notes)
        writer.addNote(note.channel, note.noteNumber & 0x7F, note.velocity,
                       note.startPosition * ticksPerQuarterNote,
                       note.endPosition * ticksPerQuarterNote);

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    file.addTrack(writer.toSequence());
    return file;
}
