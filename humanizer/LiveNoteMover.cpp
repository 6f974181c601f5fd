#include "humanizer/LiveNoteMover.h"

#include "humanizer/MidiSampleTimingHumanizer.h"
#include "processor/NoteEvents.h"
#include "processor/RecordingStateProcessor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

LiveNoteMover::LiveNoteMover(MidiSampleTimingHumanizer& timing) : timingHumanizer(timing)
{
    incoming.reserve(maxEventsPerBlock);
    nextOfSamePitch.reserve(RecordingStateProcessor::maxBlockNoteOns);
    insertionOrder.reserve(maxEventsPerBlock);
    exactPlaces.reserve(maxEventsPerBlock);
    out.ensureSize(maxBytesPerBlock);
}

void LiveNoteMover::move(const std::vector<MidiMessageAndTime>& blockNoteOns,
                         juce::MidiBuffer& midi, int numSamples)
{
    exactPlaces.clear();
    collectIncomingEvents(midi, numSamples);

    // The k-th note-on of a pitch takes the k-th record of that pitch: each
    // pitch's records are chained in order, so every look-up is one step.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::array<std::size_t, 256> nextRecord;
    nextRecord.fill(none);
    nextOfSamePitch.resize(blockNoteOns.size());
    for (std::size_t i = blockNoteOns.size(); i-- > 0;)
    {
        auto& first = nextRecord[static_cast<std::size_t>(
            NoteEvents::noteNumber(blockNoteOns[i].message) & 0xFF)];
        nextOfSamePitch[i] = first;
        first = i;
    }
    for (auto& event : incoming)
    {
        event.outPosition = event.samplePosition;
        event.exactPosition = event.samplePosition;
        if (!NoteEvents::isNoteOn(event.data, event.size))
            continue;

        const int number = event.data[1];
        auto& index = nextRecord[static_cast<std::size_t>(number)];
        if (index == none)
            continue;
        const auto& record = blockNoteOns[index];
        index = nextOfSamePitch[index];

        const auto shift = timingHumanizer.getShift(record, event.samplePosition, numSamples);
        event.outPosition =
            std::clamp(shift.inBlock, event.earliest, std::max(event.earliest, event.latest));
        event.exactPosition = event.samplePosition + shift.exact;
        event.noteOn = {
            static_cast<juce::uint8>(0x90 | (event.data[0] & 0x0F)),
            static_cast<juce::uint8>(number & 0x7F),
            static_cast<juce::uint8>(std::min(127, NoteEvents::velocity(record.message)))};
        event.data = event.noteOn.data();
        event.size = 3;
    }

    // The buffer keeps its events by position, a new one after those already
    // at its position. Adding them one by one scans and shifts the buffer for
    // each; writing them in that order in one pass gives the same bytes. The
    // order is sorted as single numbers, position above arrival, and most
    // blocks need no sorting at all.
    insertionOrder.resize(incoming.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < incoming.size(); ++i)
    {
        // Flipping the sign bit keeps signed positions in order as unsigned.
        const auto position = static_cast<std::uint32_t>(incoming[i].outPosition) ^ 0x80000000u;
        insertionOrder[i] = (static_cast<std::uint64_t>(position) << 32) | i;
        bytes += headerBytes + static_cast<std::size_t>(incoming[i].size);
    }
    if (!std::is_sorted(insertionOrder.begin(), insertionOrder.end()))
        std::sort(insertionOrder.begin(), insertionOrder.end());

    out.data.resize(static_cast<int>(bytes));
    exactPlaces.resize(incoming.size());
    auto* write = out.data.getRawDataPointer();
    auto exact = exactPlaces.begin();
    for (const auto key : insertionOrder)
    {
        const auto& event = incoming[static_cast<std::size_t>(key & 0xFFFFFFFFu)];
        write = writeEvent(write, event.data, event.size, event.outPosition);
        *exact++ = {event.samplePosition, event.exactPosition};
    }

    // Copied back rather than swapped: the host's buffer already holds as many
    // bytes, and ours keeps its reserved storage for the next block.
    midi.data.clearQuick();
    midi.data.addArray(out.data.getRawDataPointer(), out.data.size());
}

juce::uint8* LiveNoteMover::writeEvent(juce::uint8* destination, const juce::uint8* data, int size,
                                       int samplePosition)
{
    // The buffer's own layout: the sample position, the size, the bytes.
    const auto position = static_cast<juce::int32>(samplePosition);
    const auto length = static_cast<juce::uint16>(size);
    std::memcpy(destination, &position, sizeof(position));
    std::memcpy(destination + sizeof(position), &length, sizeof(length));
    std::memcpy(destination + headerBytes, data, static_cast<std::size_t>(size));
    return destination + headerBytes + size;
}

void LiveNoteMover::collectIncomingEvents(const juce::MidiBuffer& midi, int numSamples)
{
    // Filled in place: a whole event built aside and copied in stalls on its
    // own half-written bytes.
    incoming.resize(static_cast<std::size_t>(midi.getNumEvents()));
    const int last = std::max(0, numSamples - 1);
    auto* slot = incoming.data();
    for (const auto metadata : midi)
    {
        slot->data = metadata.data;
        slot->size = metadata.numBytes;
        slot->samplePosition = metadata.samplePosition;
        slot->earliest = 0;
        slot->latest = last;
        ++slot;
    }

    // Bounds from the last same-pitch note-off before and the first one after.
    std::array<int, 256> lastOff;
    lastOff.fill(INT_MIN);
    for (auto& event : incoming)
    {
        if (NoteEvents::isNoteOff(event.data, event.size))
            lastOff[event.data[1]] = event.samplePosition;
        else if (NoteEvents::isNoteOn(event.data, event.size) && lastOff[event.data[1]] != INT_MIN)
            event.earliest = std::max(event.earliest, lastOff[event.data[1]]);
    }

    std::array<int, 256> nextOff;
    nextOff.fill(INT_MAX);
    for (auto it = incoming.rbegin(); it != incoming.rend(); ++it)
    {
        if (NoteEvents::isNoteOff(it->data, it->size))
            nextOff[it->data[1]] = it->samplePosition;
        else if (NoteEvents::isNoteOn(it->data, it->size) && nextOff[it->data[1]] != INT_MAX)
            it->latest = std::min(it->latest, nextOff[it->data[1]]);
    }
}
