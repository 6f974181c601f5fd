#include "processor/MidiDelayLine.h"

#include "processor/NoteEvents.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min() / 2;
constexpr std::size_t inlineBytes = 3;
} // namespace

MidiDelayLine::MidiDelayLine() : ring(new juce::uint8[longMessageBytes])
{
    heap.reserve(maxEvents);
    keys.fill({never, never, 0, 0});
    out.ensureSize(maxEvents * 12 + longMessageBytes);
}

bool MidiDelayLine::later(const Entry& a, const Entry& b)
{
    if (a.due != b.due)
        return a.due > b.due;
    // Arrival order, across the counter's wrap.
    return static_cast<std::int32_t>(a.order - b.order) > 0;
}

MidiDelayLine::Key& MidiDelayLine::keyOf(const juce::uint8* data)
{
    return keys[static_cast<std::size_t>((data[0] & 0x0F) * 128 + (data[1] & 0x7F))];
}

bool MidiDelayLine::hold(const juce::uint8* data, int size, std::int64_t due)
{
    if (heap.size() >= maxEvents || size <= 0)
        return false;
    Entry entry{due, nextOrder, 0, static_cast<std::uint16_t>(size), {}};
    if (static_cast<std::size_t>(size) <= inlineBytes)
    {
        std::memcpy(entry.bytes.data(), data, static_cast<std::size_t>(size));
    }
    else
    {
        // Longer messages are never moved, so they leave in the order they
        // came and the ring frees from its tail.
        const auto bytes = static_cast<std::size_t>(size);
        if (longHeld == 0)
            ringHead = ringTail = 0;
        std::size_t at = ringHead;
        if (longHeld > 0 && ringHead <= ringTail)
        {
            if (at + bytes > ringTail)
                return false;
        }
        else if (at + bytes > longMessageBytes)
        {
            if (bytes > ringTail)
                return false;
            at = 0;
        }
        std::memcpy(ring.get() + at, data, bytes);
        entry.offset = static_cast<std::uint32_t>(at);
        ringHead = at + bytes;
        ++longHeld;
    }
    ++nextOrder;
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), later);
    return true;
}

const juce::uint8* MidiDelayLine::bytesOf(const Entry& entry) const
{
    return entry.size <= inlineBytes ? entry.bytes.data() : ring.get() + entry.offset;
}

MidiDelayLine::Entry MidiDelayLine::take()
{
    std::pop_heap(heap.begin(), heap.end(), later);
    const auto entry = heap.back();
    heap.pop_back();
    if (entry.size > inlineBytes)
    {
        // Read before the next hold may reuse the bytes: callers copy at once.
        ringTail = entry.offset + entry.size;
        --longHeld;
    }
    return entry;
}

void MidiDelayLine::append(juce::MidiBuffer& into, const juce::uint8* data, int size, int position)
{
    // Events mostly come in order: appended in the buffer's own layout, not
    // searched for a place from the start as addEvent does.
    if (position < lastAppended)
    {
        into.addEvent(data, size, position);
        return;
    }
    lastAppended = position;
    const auto samplePosition = static_cast<juce::int32>(position);
    const auto length = static_cast<juce::uint16>(size);
    into.data.addArray(reinterpret_cast<const juce::uint8*>(&samplePosition),
                       sizeof(samplePosition));
    into.data.addArray(reinterpret_cast<const juce::uint8*>(&length), sizeof(length));
    into.data.addArray(data, size);
}

void MidiDelayLine::flushInto(juce::MidiBuffer& into, bool dropNoteOns)
{
    while (!heap.empty())
    {
        const auto entry = take();
        const auto* data = bytesOf(entry);
        const int size = entry.size;
        if (dropNoteOns && NoteEvents::isNoteOn(data, size))
        {
            ++keyOf(data).dropped;
            continue;
        }
        if (dropNoteOns && NoteEvents::isNoteOff(data, size) && keyOf(data).dropped > 0)
        {
            --keyOf(data).dropped;
            continue;
        }
        append(into, data, size, 0);
    }
}

void MidiDelayLine::process(juce::MidiBuffer& midi, const std::vector<ExactPlace>* places,
                            int numSamples, bool runEnded)
{
    out.clear();
    lastAppended = 0;
    if (runEnded)
        flushInto(out, true);

    std::size_t index = 0;
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        const auto place = places != nullptr && index < places->size()
                               ? (*places)[index]
                               : ExactPlace{metadata.samplePosition, metadata.samplePosition};
        ++index;
        const std::int64_t came = now + place.came;
        std::int64_t due = came + latency;
        if (NoteEvents::isNoteOn(data, size))
        {
            auto& key = keyOf(data);
            key.dropped = 0;
            // No earlier than the latency allows, nor before the key's last
            // note-off; never in a block already gone.
            due = std::max(
                {came + std::max(place.target - place.came, -latency) + latency, key.lastOff, now});
            key.shift = static_cast<std::int32_t>(due - (came + latency));
            key.lastOn = due;
        }
        else if (NoteEvents::isNoteOff(data, size))
        {
            auto& key = keyOf(data);
            // The note-off of a note-on that a stop kept back is not sent.
            if (key.dropped > 0)
            {
                --key.dropped;
                continue;
            }
            due = std::max({due + key.shift, key.lastOn, now});
            key.lastOff = due;
        }
        if (!hold(data, size, due))
            append(out, data, size, metadata.samplePosition);
    }

    const std::int64_t end = now + numSamples;
    while (!heap.empty() && heap.front().due < end)
    {
        const auto entry = take();
        append(out, bytesOf(entry), entry.size,
               static_cast<int>(std::max<std::int64_t>(0, entry.due - now)));
    }
    now = end;

    // Copied back: the host's buffer keeps its storage.
    midi.data.clearQuick();
    midi.data.addArray(out.data.getRawDataPointer(), out.data.size());
}

void MidiDelayLine::flush(juce::MidiBuffer& midi)
{
    if (heap.empty())
        return;
    out.clear();
    lastAppended = 0;
    flushInto(out, false);
    for (const auto metadata : midi)
        append(out, metadata.data, metadata.numBytes, metadata.samplePosition);
    midi.data.clearQuick();
    midi.data.addArray(out.data.getRawDataPointer(), out.data.size());
}
