#include "recording/MidiRecorder.h"

#include "processor/NoteEvents.h"
#include "processor/State.h"
#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <array>
#include <numeric>

MidiRecorder::MidiRecorder(State& state, std::uint32_t takeSeed)
    : state(state), timingHumanizer(state, takeSeed), messageFactory(state)
{
}

void MidiRecorder::recordBlock(const juce::AudioPlayHead::PositionInfo& position,
                               const juce::MidiBuffer& midi)
{
    if (!state.isPlaying)
        return;

    for (const auto metadata : midi)
        recordedEvents.push_back(
            messageFactory.createMidiMessageAndTime(position, metadata.getMessage()));

    lastPpqPosition = position.getPpqPosition().orFallback(0.0);
}

Take MidiRecorder::setNotesAndEvents()
{
    // The take starts at the bar of its first note.
    double origin = 0.0;
    for (const auto& event : recordedEvents)
    {
        if (NoteEvents::isNoteOn(event.message))
        {
            origin = event.barStartPpq;
            break;
        }
    }

    std::vector<MidiMessageAndTime> shifted;
    shifted.reserve(recordedEvents.size());
    for (const auto& event : recordedEvents)
    {
        shifted.push_back(event);
        if (NoteEvents::isNote(event.message))
        {
            auto& entry = shifted.back();
            const double p = timingHumanizer.humanizeEventTiming(event);
            entry.ppqPosition = std::max(origin, std::max(0.0, p));
            entry.positionInBar = std::max(0.0, entry.ppqPosition - entry.barStartPpq);
        }
    }

    Take take;
    take.notes = pairNotes(shifted, origin, lastPpqPosition);

    for (auto& entry : shifted)
    {
        if (NoteEvents::isNote(entry.message))
            continue;
        // Not clamped: an event before the origin gets a negative position.
        const double rel = entry.ppqPosition - origin;
        entry.ppqPosition = rel;
        entry.positionInBar = std::max(0.0, rel - entry.barStartPpq);
        take.events.push_back(std::move(entry));
    }

    recordedEvents.clear();
    return take;
}

namespace
{
// One pitch's note-ons and note-offs in list order, with the indexes the
// pairing needs.
struct PitchIndex
{
    std::vector<double> onPositions;
    std::vector<double> offPositions;
    FirstAboveIndex firstOnAbove;
    FirstAboveIndex firstUnusedOffAbove;
    // Note-offs grouped by exact position: once one is paired, every
    // note-off of the same pitch at that position counts as used.
    std::vector<int> offsByPosition;
    std::vector<int> groupBegin;
    std::vector<int> groupEnd;

    void build()
    {
        firstOnAbove.assign(onPositions);
        firstUnusedOffAbove.assign(offPositions);

        const int n = static_cast<int>(offPositions.size());
        offsByPosition.resize(static_cast<std::size_t>(n));
        std::iota(offsByPosition.begin(), offsByPosition.end(), 0);
        std::stable_sort(offsByPosition.begin(), offsByPosition.end(),
                         [this](int a, int b) { return offPositions[a] < offPositions[b]; });
        groupBegin.resize(static_cast<std::size_t>(n));
        groupEnd.resize(static_cast<std::size_t>(n));
        for (int begin = 0; begin < n;)
        {
            int end = begin + 1;
            while (end < n && offPositions[offsByPosition[end]] == offPositions[offsByPosition[begin]])
                ++end;
            for (int k = begin; k < end; ++k)
            {
                groupBegin[offsByPosition[k]] = begin;
                groupEnd[offsByPosition[k]] = end;
            }
            begin = end;
        }
    }

    void markUsed(int off)
    {
        for (int k = groupBegin[off]; k < groupEnd[off]; ++k)
            firstUnusedOffAbove.disable(offsByPosition[k]);
    }
};
} // namespace

std::vector<NoteInfo> MidiRecorder::pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                              double origin, double lastPpqPosition)
{
    std::vector<PitchIndex> pitches(256);
    for (const auto& entry : shifted)
    {
        if (NoteEvents::isNoteOn(entry.message))
            pitches[NoteEvents::noteNumber(entry.message)].onPositions.push_back(entry.ppqPosition);
        else if (NoteEvents::isNoteOff(entry.message))
            pitches[NoteEvents::noteNumber(entry.message)].offPositions.push_back(entry.ppqPosition);
    }
    for (auto& pitch : pitches)
        if (!pitch.onPositions.empty())
            pitch.build();

    std::vector<NoteInfo> notes;
    for (const auto& entry : shifted)
    {
        if (!NoteEvents::isNoteOn(entry.message))
            continue;

        auto& pitch = pitches[NoteEvents::noteNumber(entry.message)];
        const double start = entry.ppqPosition;
        double end = lastPpqPosition;

        if (const int off = pitch.firstUnusedOffAbove.findFirstAbove(start); off >= 0)
        {
            pitch.markUsed(off);
            end = pitch.offPositions[static_cast<std::size_t>(off)];
            // Cut where the next note of the same pitch starts.
            if (const int next = pitch.firstOnAbove.findFirstAbove(start); next >= 0)
                end = std::min(end, pitch.onPositions[static_cast<std::size_t>(next)]);
        }

        NoteInfo note;
        note.startPosition = start - origin;
        note.noteNumber = NoteEvents::noteNumber(entry.message);
        note.duration = (end - origin) - note.startPosition;
        note.velocity = std::clamp(NoteEvents::velocity(entry.message), 0, 127);
        note.endPosition = note.duration + note.startPosition;
        notes.push_back(note);
    }
    return notes;
}
