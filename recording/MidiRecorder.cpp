#include "recording/MidiRecorder.h"

#include "processor/NoteEvents.h"
#include "processor/State.h"
#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <array>
#include <numeric>

MidiRecorder::MidiRecorder(State& sharedState, std::uint32_t takeSeed)
    : state(sharedState), timingHumanizer(sharedState, takeSeed), messageFactory(sharedState)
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
    std::vector<std::size_t> offsByPosition;
    std::vector<std::size_t> groupBegin;
    std::vector<std::size_t> groupEnd;

    void build()
    {
        firstOnAbove.assign(onPositions);
        firstUnusedOffAbove.assign(offPositions);

        const std::size_t n = offPositions.size();
        offsByPosition.resize(n);
        std::iota(offsByPosition.begin(), offsByPosition.end(), std::size_t{0});
        std::stable_sort(offsByPosition.begin(), offsByPosition.end(),
                         [this](std::size_t a, std::size_t b) { return offPositions[a] < offPositions[b]; });
        groupBegin.resize(n);
        groupEnd.resize(n);
        for (std::size_t begin = 0; begin < n;)
        {
            const double position = offPositions[offsByPosition[begin]];
            std::size_t end = begin + 1;
            while (end < n && !(offPositions[offsByPosition[end]] > position))
                ++end;
            for (std::size_t k = begin; k < end; ++k)
            {
                groupBegin[offsByPosition[k]] = begin;
                groupEnd[offsByPosition[k]] = end;
            }
            begin = end;
        }
    }

    void markUsed(std::size_t off)
    {
        for (std::size_t k = groupBegin[off]; k < groupEnd[off]; ++k)
            firstUnusedOffAbove.disable(static_cast<int>(offsByPosition[k]));
    }
};

PitchIndex& pitchOf(std::vector<PitchIndex>& pitches, const juce::MidiMessage& message)
{
    return pitches[static_cast<std::size_t>(NoteEvents::noteNumber(message))];
}
} // namespace

std::vector<NoteInfo> MidiRecorder::pairNotes(const std::vector<MidiMessageAndTime>& shifted,
                                              double origin, double lastPpqPosition)
{
    std::vector<PitchIndex> pitches(256);
    for (const auto& entry : shifted)
    {
        if (NoteEvents::isNoteOn(entry.message))
            pitchOf(pitches, entry.message).onPositions.push_back(entry.ppqPosition);
        else if (NoteEvents::isNoteOff(entry.message))
            pitchOf(pitches, entry.message).offPositions.push_back(entry.ppqPosition);
    }
    for (auto& pitch : pitches)
        if (!pitch.onPositions.empty())
            pitch.build();

    std::vector<NoteInfo> notes;
    for (const auto& entry : shifted)
    {
        if (!NoteEvents::isNoteOn(entry.message))
            continue;

        auto& pitch = pitchOf(pitches, entry.message);
        const double start = entry.ppqPosition;
        double end = lastPpqPosition;

        if (const int off = pitch.firstUnusedOffAbove.findFirstAbove(start); off >= 0)
        {
            pitch.markUsed(static_cast<std::size_t>(off));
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
