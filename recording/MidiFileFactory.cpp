#include "recording/MidiFileFactory.h"

#include "processor/State.h"

#include <algorithm>
#include <numeric>

std::vector<std::size_t> MidiFileFactory::indexEventsByPosition() const
{
    const auto& events = state.events;
    std::vector<std::size_t> byPosition(events.size());
    std::iota(byPosition.begin(), byPosition.end(), std::size_t{0});
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [&events](std::size_t a, std::size_t b)
                     { return events[a].ppqPosition < events[b].ppqPosition; });
    return byPosition;
}

void MidiFileFactory::addOtherEventsBetweenPositions(const std::vector<std::size_t>& byPosition,
                                                     double from, double to,
                                                     std::vector<juce::MidiMessage>& out) const
{
    if (from > to)
        return;

    const auto& events = state.events;
    const auto first = std::lower_bound(byPosition.begin(), byPosition.end(), from,
                                        [&events](std::size_t index, double value)
                                        { return events[index].ppqPosition < value; });
    const auto last = std::upper_bound(first, byPosition.end(), to,
                                       [&events](double value, std::size_t index)
                                       { return value < events[index].ppqPosition; });

    // Back into list order.
    std::vector<std::size_t> matched(first, last);
    std::sort(matched.begin(), matched.end());
    for (const auto index : matched)
    {
        const auto& event = events[index];
        if (canLiveInATrack(event.message))
            out.emplace_back(event.message, event.ppqPosition * ticksPerQuarterNote);
    }
}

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

std::vector<juce::MidiMessage> MidiFileFactory::getOtherEventsBetweenPositions(double from,
                                                                               double to) const
{
    std::vector<juce::MidiMessage> out;
    addOtherEventsBetweenPositions(indexEventsByPosition(), from, to, out);
    return out;
}

juce::MidiFile MidiFileFactory::createMidiFile(const std::vector<NoteInfo>& notes) const
{
    // Everything is gathered in insertion order first and ordered once at the
    // end. A sorted sequence puts each new event after those with the same
    // time or earlier, which is exactly a stable sort by time; inserting into
    // the sequence one by one costs a scan per out-of-order event instead.
    std::vector<juce::MidiMessage> ordered;
    ordered.reserve(2 * notes.size() + 1);
    ordered.push_back(juce::MidiMessage::textMetaEvent(3, "Melody").withTimeStamp(0.0));

    const auto byPosition = indexEventsByPosition();
    const auto addOthers = [&](double from, double to)
    { addOtherEventsBetweenPositions(byPosition, from, to, ordered); };

    double prevEnd = notes.empty() ? 0.0 : notes.front().startPosition;
    for (const auto& note : notes)
    {
        addOthers(prevEnd, note.startPosition);

        const double startTick = note.startPosition * ticksPerQuarterNote;
        // The velocity as the take holds it; never 0, which would be a note-off.
        const auto velocity = static_cast<juce::uint8>(std::clamp(note.velocity, 1, 127));
        ordered.push_back(juce::MidiMessage::noteOn(1, note.noteNumber & 0x7F, velocity)
                              .withTimeStamp(startTick));

        addOthers(note.startPosition, note.endPosition);

        // A note that ends at or before its start gets its note-off right after
        // its note-on, so the file never holds a stuck note.
        const double endTick = note.endPosition > note.startPosition
                                   ? note.endPosition * ticksPerQuarterNote
                                   : startTick;
        ordered.push_back(juce::MidiMessage::noteOff(1, note.noteNumber & 0x7F, juce::uint8{0})
                              .withTimeStamp(endTick));

        prevEnd = note.endPosition;
    }
    if (!notes.empty())
        addOthers(prevEnd, prevEnd);

    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const juce::MidiMessage& a, const juce::MidiMessage& b)
                     { return a.getTimeStamp() < b.getTimeStamp(); });
    juce::MidiMessageSequence sequence;
    for (const auto& message : ordered)
        sequence.addEvent(message);

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    file.addTrack(sequence);
    return file;
}
