#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteEvents.h"
#include "processor/NoteInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The take's pairing pass and the file builder's range query written the
// direct way, one scan per note: slow, but easy to check against the rules.
// The product's indexed versions must give exactly the same results.
namespace direct
{
inline std::vector<NoteInfo> pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                       double origin, double lastPpqPosition)
{
    std::vector<MidiMessageAndTime> pairedNoteOffs;
    std::vector<NoteInfo> notes;
    const auto number = [](const MidiMessageAndTime& e)
    { return NoteEvents::noteNumber(e.message); };

    for (const auto& h : shifted)
    {
        if (!NoteEvents::isNoteOn(h.message))
            continue;
        const int n = number(h);
        const double rel = h.ppqPosition - origin;

        const MidiMessageAndTime* x = nullptr;
        for (const auto& candidate : shifted)
        {
            if (!NoteEvents::isNoteOff(candidate.message) || number(candidate) != n ||
                !(candidate.ppqPosition > h.ppqPosition))
                continue;
            bool used = false;
            for (const auto& paired : pairedNoteOffs)
                used = used || (number(paired) == n && paired.ppqPosition == candidate.ppqPosition);
            if (!used)
            {
                x = &candidate;
                break;
            }
        }

        double end = lastPpqPosition;
        if (x != nullptr)
        {
            pairedNoteOffs.push_back(*x);
            const MidiMessageAndTime* y = nullptr;
            for (const auto& candidate : shifted)
                if (NoteEvents::isNoteOn(candidate.message) && number(candidate) == n &&
                    candidate.ppqPosition > h.ppqPosition)
                {
                    y = &candidate;
                    break;
                }
            end =
                (y != nullptr && y->ppqPosition < x->ppqPosition) ? y->ppqPosition : x->ppqPosition;
        }

        NoteInfo note;
        note.startPosition = rel;
        note.noteNumber = n;
        note.duration = (end - origin) - rel;
        note.velocity = std::min(127, NoteEvents::velocity(h.message));
        note.endPosition = note.duration + rel;
        notes.push_back(note);
    }
    return notes;
}

inline std::vector<juce::MidiMessage>
otherEventsBetween(const std::vector<MidiMessageAndTime>& events, double from, double to)
{
    std::vector<juce::MidiMessage> out;
    if (from > to)
        return out;
    for (const auto& event : events)
        if (from <= event.ppqPosition && event.ppqPosition <= to)
            out.emplace_back(event.message, event.ppqPosition * 960.0);
    return out;
}

inline juce::MidiFile createMidiFile(const std::vector<MidiMessageAndTime>& events,
                                     const std::vector<NoteInfo>& notes)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent(juce::MidiMessage::textMetaEvent(3, "Melody").withTimeStamp(0.0));
    const auto addBetween = [&](double from, double to)
    {
        for (const auto& m : otherEventsBetween(events, from, to))
            sequence.addEvent(m);
    };
    double prevEnd = notes.front().startPosition;
    for (const auto& note : notes)
    {
        addBetween(prevEnd, note.startPosition);
        sequence.addEvent(
            juce::MidiMessage::noteOn(1, note.noteNumber & 0x7F,
                                      (juce::uint8)juce::jlimit(1, 127, note.velocity))
                .withTimeStamp(note.startPosition * 960.0));
        addBetween(note.startPosition, note.endPosition);
        const double end =
            note.endPosition > note.startPosition ? note.endPosition : note.startPosition;
        sequence.addEvent(juce::MidiMessage::noteOff(1, note.noteNumber & 0x7F, juce::uint8{0})
                              .withTimeStamp(end * 960.0));
        prevEnd = note.endPosition;
    }
    addBetween(prevEnd, prevEnd);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(sequence);
    return file;
}
} // namespace direct
