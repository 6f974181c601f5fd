/*
 * Pairs each note-on of a take with a note-off by plain nested scans and returns one NoteInfo per
 * note-on, in scan order, with positions relative to origin. The note-offs already claimed are
 * carried from one note-on to the next, so no off ends two notes.
 */
#pragma once

#include "processor/MidiMessageAndTime.h"
#include "processor/NoteEvents.h"
#include "processor/NoteInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The take's pairing pass written the direct way, one scan per note: slow,
// but easy to check against the rules. The product's indexed version must
// give exactly the same results.
namespace direct
{
inline std::vector<NoteInfo> pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                       double origin, double lastPpqPosition)
{
    std::vector<MidiMessageAndTime> pairedNoteOffs;
    std::vector<NoteInfo> notes;
    // A note is matched by its channel and key.
    const auto number = [](const MidiMessageAndTime& e)
    { return (e.message.getRawData()[0] & 0x0F) * 256 + NoteEvents::noteNumber(e.message); };

    for (const auto& h : shifted)
    {
        if (!NoteEvents::isNoteOn(h.message))
            continue;
        const int n = number(h);
        const double rel = h.ppqPosition - origin;

        const MidiMessageAndTime* x = nullptr;
        // Takes the first note-off in scan order with the same channel and key that is strictly
        // later and not yet claimed.
        for (const auto& candidate : shifted)
        {
            if (!NoteEvents::isNoteOff(candidate.message) || number(candidate) != n ||
                !(candidate.ppqPosition > h.ppqPosition))
                continue;
            // An off counts as claimed when any paired off shares its key and position, so
            // identical offs at one position pair only once.
            bool used = false;
            for (const auto& paired : pairedNoteOffs)
                used = used || (number(paired) == n && paired.ppqPosition == candidate.ppqPosition);
            if (!used)
            {
                x = &candidate;
                break;
            }
        }

        // Without a matching off, the note runs to lastPpqPosition.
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
            // A later note-on of the same key that comes before the off cuts the note short, yet
            // the off stays claimed. For example, on at 2.0, on again at 3.0 and off at 3.5 end
            // the first note at 3.0.
            end =
                (y != nullptr && y->ppqPosition < x->ppqPosition) ? y->ppqPosition : x->ppqPosition;
        }

        NoteInfo note;
        note.startPosition = rel;
        note.noteNumber = NoteEvents::noteNumber(h.message);
        // With origin 1.0, the note-on at 2.0 and the end at 3.0, rel is 1.0, duration is 1.0 and
        // endPosition is 2.0.
        note.duration = (end - origin) - rel;
        note.velocity = std::min(127, NoteEvents::velocity(h.message));
        note.endPosition = note.duration + rel;
        note.channel = h.message.getChannel();
        notes.push_back(note);
    }
    return notes;
}

} // namespace direct
