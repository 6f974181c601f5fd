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
    pending.reserve(maxEvents);
    arriving.reserve(maxEvents);
    arrivalOrder.reserve(maxEvents);
    sortedArrivals.reserve(maxEvents);
    keys.fill({never, never, 0, 0});
    out.ensureSize(maxEvents * 12 + longMessageBytes);
}

MidiDelayLine::Key& MidiDelayLine::keyOf(const juce::uint8* data)
{
    return keys[static_cast<std::size_t>((data[0] & 0x0F) * 128 + (data[1] & 0x7F))];
}

bool MidiDelayLine::hold(const juce::uint8* data, int size, std::int64_t due)
{
    if (pending.size() + arriving.size() >= maxEvents || size <= 0)
        return false;
    Entry entry{due, 0, static_cast<std::uint16_t>(size)};
    if (static_cast<std::size_t>(size) <= inlineBytes)
    {
        std::memcpy(&entry.data, data, static_cast<std::size_t>(size));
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
        entry.data = static_cast<std::uint32_t>(at);
        ringHead = at + bytes;
        ++longHeld;
    }
    arriving.push_back(entry);
    return true;
}

void MidiDelayLine::mergeArriving()
{
    if (arriving.empty())
        return;
    // A block's events mostly arrive in order: a few shifted note-ons go
    // back among the events just before them, which an insertion sort does
    // in a few steps (and keeps events due together in arrival order). Far
    // out of order, the rest is sorted as single numbers: the due sample from
    // the block's start above, the place below.
    std::size_t steps = 0;
    const std::size_t budget = 16 * arriving.size();
    std::size_t sortedUpTo = 1;
    for (; sortedUpTo < arriving.size() && steps <= budget; ++sortedUpTo)
    {
        const auto entry = arriving[sortedUpTo];
        auto at = sortedUpTo;
        for (; at > 0 && dueBefore(entry, arriving[at - 1]); --at, ++steps)
            arriving[at] = arriving[at - 1];
        arriving[at] = entry;
    }
    const auto* order = &arriving;
    if (sortedUpTo < arriving.size())
    {
        arrivalOrder.resize(arriving.size());
        for (std::size_t i = 0; i < arriving.size(); ++i)
            arrivalOrder[i] = (static_cast<std::uint64_t>(arriving[i].due - now) << 32) | i;
        std::sort(arrivalOrder.begin(), arrivalOrder.end());
        sortedArrivals.resize(arriving.size());
        for (std::size_t i = 0; i < arriving.size(); ++i)
            sortedArrivals[i] = arriving[arrivalOrder[i] & 0xFFFFFFFFu];
        order = &sortedArrivals;
    }
    const auto& sorted = *order;
    if (pending.empty() || !dueBefore(sorted.front(), pending.back()))
    {
        pending.insert(pending.end(), sorted.begin(), sorted.end());
    }
    else
    {
        // Merged from the back, in place: only the held events due after the
        // earliest arrival move.
        auto held = pending.size();
        auto next = sorted.size();
        pending.resize(held + next);
        for (auto at = pending.size(); next > 0;)
        {
            if (held > 0 && dueBefore(sorted[next - 1], pending[held - 1]))
                pending[--at] = pending[--held];
            else
                pending[--at] = sorted[--next];
        }
    }
    arriving.clear();
}

const juce::uint8* MidiDelayLine::bytesOf(const Entry& entry) const
{
    return entry.size <= inlineBytes ? reinterpret_cast<const juce::uint8*>(&entry.data)
                                     : ring.get() + entry.data;
}

void MidiDelayLine::release(const Entry& entry)
{
    if (entry.size > inlineBytes)
    {
        // Read before the next hold may reuse the bytes: callers copy at once.
        ringTail = entry.data + entry.size;
        --longHeld;
    }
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
    mergeArriving();
    for (const auto& entry : pending)
    {
        release(entry);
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
    pending.clear();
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
            // No earlier than the latency allows (without one, no earlier
            // than the block's start), nor before the key's last note-off;
            // never in a block already gone.
            const std::int64_t earliest = latency > 0 ? -latency : -std::int64_t{place.came};
            due = std::max(
                {came + std::max<std::int64_t>(place.target - place.came, earliest) + latency,
                 key.lastOff, now});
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

    mergeArriving();
    const std::int64_t end = now + numSamples;
    std::size_t due = 0;
    for (; due < pending.size() && pending[due].due < end; ++due)
    {
        const auto& entry = pending[due];
        release(entry);
        append(out, bytesOf(entry), entry.size,
               static_cast<int>(std::max<std::int64_t>(0, entry.due - now)));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(due));
    now = end;
    copyOutTo(midi);
}

void MidiDelayLine::copyOutTo(juce::MidiBuffer& midi) const
{
    // Copied back: the host's buffer keeps its storage.
    midi.data.clearQuick();
    midi.data.addArray(out.data.getRawDataPointer(), out.data.size());
}

void MidiDelayLine::flush(juce::MidiBuffer& midi)
{
    if (isEmpty())
        return;
    out.clear();
    lastAppended = 0;
    flushInto(out, false);
    for (const auto metadata : midi)
        append(out, metadata.data, metadata.numBytes, metadata.samplePosition);
    copyOutTo(midi);
}
