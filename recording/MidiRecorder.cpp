#include "recording/MidiRecorder.h"

#include "processor/NoteEvents.h"
#include "processor/State.h"
#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <numeric>

MidiRecorder::MidiRecorder(State& sharedState, std::uint32_t takeSeed)
    : state(sharedState), timingHumanizer(sharedState, takeSeed), messageFactory(sharedState)
{
}

void MidiRecorder::recordBlock(const juce::AudioPlayHead::PositionInfo& position,
                               const juce::MidiBuffer& midi, bool hostSentMidi)
{
    if (!state.isPlaying)
        return;

    hostMidiRecorded = hostMidiRecorded || (hostSentMidi && !midi.isEmpty());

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

    // Shifted positions of every event, in recording order (other events keep theirs).
    std::vector<double> positions;
    positions.reserve(recordedEvents.size());
    std::size_t otherEvents = 0;
    for (const auto& event : recordedEvents)
    {
        if (NoteEvents::isNote(event.message))
        {
            positions.push_back(
                std::max(origin, std::max(0.0, timingHumanizer.humanizeEventTiming(event))));
        }
        else
        {
            positions.push_back(event.ppqPosition);
            ++otherEvents;
        }
    }

    Take take;
    take.notes = pairNotes(recordedEvents, positions, origin, lastPpqPosition);

    take.events.reserve(otherEvents);
    for (const auto& event : recordedEvents)
    {
        if (NoteEvents::isNote(event.message))
            continue;
        // Not clamped: an event before the origin gets a negative position.
        auto& entry = take.events.emplace_back(event);
        entry.ppqPosition = event.ppqPosition - origin;
        entry.positionInBar = std::max(0.0, entry.ppqPosition - entry.barStartPpq);
    }

    discardRecording();
    return take;
}

void MidiRecorder::discardRecording()
{
    recordedEvents.clear();
    hostMidiRecorded = false;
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
                         [this](std::size_t a, std::size_t b)
                         { return offPositions[a] < offPositions[b]; });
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
    std::vector<double> positions;
    positions.reserve(shifted.size());
    for (const auto& entry : shifted)
        positions.push_back(entry.ppqPosition);
    return pairNotes(shifted, positions, origin, lastPpqPosition);
}

template <typename Events>
std::vector<NoteInfo> MidiRecorder::pairNotes(const Events& events,
                                              const std::vector<double>& positions, double origin,
                                              double lastPpqPosition)
{
    std::vector<PitchIndex> pitches(256);
    std::size_t index = 0;
    for (const auto& entry : events)
    {
        const double position = positions[index++];
        if (NoteEvents::isNoteOn(entry.message))
            pitchOf(pitches, entry.message).onPositions.push_back(position);
        else if (NoteEvents::isNoteOff(entry.message))
            pitchOf(pitches, entry.message).offPositions.push_back(position);
    }
    for (auto& pitch : pitches)
        if (!pitch.onPositions.empty())
            pitch.build();

    std::vector<NoteInfo> notes;
    index = 0;
    for (const auto& entry : events)
    {
        const double start = positions[index++];
        if (!NoteEvents::isNoteOn(entry.message))
            continue;

        auto& pitch = pitchOf(pitches, entry.message);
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

template std::vector<NoteInfo> MidiRecorder::pairNotes(const std::deque<MidiMessageAndTime>&,
                                                       const std::vector<double>&, double, double);
template std::vector<NoteInfo> MidiRecorder::pairNotes(const std::vector<MidiMessageAndTime>&,
                                                       const std::vector<double>&, double, double);
