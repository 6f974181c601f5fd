#pragma once

#include "processor/ExactPlace.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The exact live timing's output: every event is held for the latency the
// plug-in reports, so a note-on may leave up to that much earlier than it
// came, or later by any amount, at its own sample whatever the block size.
// A note-off moves with its note-on; within a channel and key, a note-on
// never leaves before the previous note-off nor a note-off before its
// note-on. Storage is reserved at construction: processing never allocates.
class MidiDelayLine
{
public:
    MidiDelayLine();

    void setLatency(int samples) { latency = std::max(0, samples); }
    int getLatency() const { return latency; }

    // Takes the block's events, each to leave at its place's target (places
    // in buffer order; null: where it is) plus the latency, and replaces them by
    // what is due in this block. With runEnded, what is held leaves first, at
    // the block's start, apart from note-ons (and their note-offs): the run
    // they belonged to is over.
    void process(juce::MidiBuffer& midi, const std::vector<ExactPlace>* places, int numSamples,
                 bool runEnded);

    // Everything held leaves at the block's start, ahead of the block's own
    // events, which are not delayed: the exact timing is switched off.
    void flush(juce::MidiBuffer& midi);

    bool isEmpty() const { return pending.empty() && arriving.empty(); }
    std::size_t size() const { return pending.size() + arriving.size(); }

    static constexpr std::size_t maxEvents = 8192;
    static constexpr std::size_t longMessageBytes = 64 * 1024;

private:
    struct Entry
    {
        std::int64_t due;
        // The message's bytes when it is short; else its bytes' offset in the ring.
        std::uint32_t data;
        std::uint16_t size;
    };

    struct Key
    {
        std::int64_t lastOn;
        std::int64_t lastOff;
        std::int32_t shift;
        // Note-ons a stop kept back whose note-offs are still to come.
        std::int32_t dropped;
    };

    // Leaving order: by due sample; events due at the same sample leave in
    // the order they came (held ones before this block's, which are sorted
    // by arrival too).
    static bool dueBefore(const Entry& a, const Entry& b) { return a.due < b.due; }
    Key& keyOf(const juce::uint8* data);
    // False when there is no room: the caller sends the event on at once.
    bool hold(const juce::uint8* data, int size, std::int64_t due);
    const juce::uint8* bytesOf(const Entry& entry) const;
    // This block's arrivals join the held events, in leaving order.
    void mergeArriving();
    // A held event leaves: the ring frees its bytes (still readable until
    // the next hold).
    void release(const Entry& entry);
    void flushInto(juce::MidiBuffer& out, bool dropNoteOns);
    void copyOutTo(juce::MidiBuffer& midi) const;
    void append(juce::MidiBuffer& into, const juce::uint8* data, int size, int position);

    int latency = 0;
    // The sample at which the current block starts, counted since construction.
    std::int64_t now = 0;
    // Held events in leaving order, and this block's arrivals.
    std::vector<Entry> pending;
    std::vector<Entry> arriving;
    // Arrivals by due sample (above) and arrival (below), sorted as numbers.
    std::vector<std::uint64_t> arrivalOrder;
    std::vector<Entry> sortedArrivals;
    std::array<Key, 16 * 128> keys;
    std::unique_ptr<juce::uint8[]> ring;
    std::size_t ringHead = 0;
    std::size_t ringTail = 0;
    std::size_t longHeld = 0;
    juce::MidiBuffer out;
    int lastAppended = 0;
};
