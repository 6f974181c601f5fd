#include "recording/MidiTrackWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace
{
// The tick a file will hold, rounded as the framework's file writer rounds
// (to nearest, ties to even): the order at one tick is decided on the ticks
// the file has, so a file read back and written again comes out the same.
double fileTick(double tick)
{
    return std::nearbyint(tick);
}
} // namespace

void MidiTrackWriter::addNote(int channel, int pitch, int velocity, double onTick, double offTick)
{
    notes.push_back({channel, pitch, velocity, fileTick(onTick), fileTick(offTick)});
}

void MidiTrackWriter::addEvent(const juce::MidiMessage& message, double tick, bool dropIfRepeated)
{
    events.push_back({fileTick(tick), other, events.size(), message, dropIfRepeated});
}

std::vector<MidiTrackWriter::Entry> MidiTrackWriter::orderedEntries() const
{
    auto keyed = notes;
    std::stable_sort(
        keyed.begin(), keyed.end(),
        [](const Note& a, const Note& b)
        { return std::tie(a.channel, a.pitch, a.on) < std::tie(b.channel, b.pitch, b.on); });

    std::vector<Entry> entries = events;
    entries.reserve(events.size() + 2 * keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i)
    {
        const auto& note = keyed[i];
        double off = std::max(note.off, note.on);
        if (i + 1 < keyed.size() && keyed[i + 1].channel == note.channel &&
            keyed[i + 1].pitch == note.pitch)
            off = std::min(off, keyed[i + 1].on);

        // Velocity 0 would read as a note-off.
        const auto velocity = (juce::uint8)std::clamp(note.velocity, 1, 127);
        const auto order = entries.size();
        entries.push_back({note.on, noteOn, order,
                           juce::MidiMessage::noteOn(note.channel, note.pitch, velocity), false});
        entries.push_back({off, off > note.on ? noteOff : noteOn, order + 1,
                           juce::MidiMessage::noteOff(note.channel, note.pitch, juce::uint8{0}),
                           false});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              { return std::tie(a.tick, a.rank, a.order) < std::tie(b.tick, b.rank, b.order); });
    return entries;
}

juce::MidiMessageSequence MidiTrackWriter::toSequence(std::optional<double> endOfTrackTick) const
{
    // What each channel's controllers hold so far (-1: not yet set). By the
    // raw byte: a malformed file's data bytes can be above 127.
    std::array<std::array<short, 256>, 16> controllerValues;
    for (auto& channel : controllerValues)
        channel.fill(-1);

    juce::MidiMessageSequence sequence;
    double last = 0.0;
    for (const auto& entry : orderedEntries())
    {
        const auto& m = entry.message;
        if (m.isController())
        {
            auto& held = controllerValues[(std::size_t)(m.getChannel() - 1)]
                                         [(std::size_t)m.getControllerNumber()];
            if (entry.dropIfRepeated && held == m.getControllerValue())
                continue;
            held = (short)m.getControllerValue();
        }
        // In order already, so each lands at the end at once.
        sequence.addEvent(m.withTimeStamp(entry.tick));
        last = entry.tick;
    }
    if (endOfTrackTick)
        sequence.addEvent(
            juce::MidiMessage::endOfTrack().withTimeStamp(std::max(*endOfTrackTick, last)));
    return sequence;
}
