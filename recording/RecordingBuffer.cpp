/*
 * Records a run into storage that is made ready in advance. The filling thread only writes into
 * event chunks, index chunks and arena blocks that already exist, and the message thread creates
 * more of them ahead or frees them. push writes one event, and pushLong also copies a long
 * message's bytes into the arena and notes where they lie. prepareSpareChunks keeps room ahead of
 * the fill level, and releaseGrowth trims back to the idle amount. After hand-over,
 * rebuildLongMessages replaces each long message's stored message with one built from its arena
 * bytes, and releaseLongMessages undoes that before clear or reuse.
 */
#include "recording/RecordingBuffer.h"

#include <cstring>

RecordingBuffer::RecordingBuffer()
{
    events.prepare(idleChunks);
    longMessages.prepare(1);
    // Block 0 always exists, so an idle buffer can take long messages of up to 4 KiB at once.
    arena[0] = std::make_unique<juce::uint8[]>(arenaBlockSize(0));
    // Stored with release only after the block exists, so a thread that acquires the count also
    // sees the pointer.
    arenaPrepared.store(1, std::memory_order_release);
}

RecordingBuffer::~RecordingBuffer() = default;

bool RecordingBuffer::push(const MidiMessageAndTime& record)
{
    const auto index = count.load(std::memory_order_relaxed);
    // A null slot means the chunk is not prepared yet or the ceiling is reached; count then stays
    // unchanged.
    auto* slot = events.slot(index);
    if (slot == nullptr)
        return false;
    *slot = record;
    // The count moves only after the slot is written.
    count.store(index + 1, std::memory_order_relaxed);
    return true;
}

juce::uint8* RecordingBuffer::claimArenaBytes(std::size_t size, std::uint32_t& block,
                                              std::uint32_t& offset)
{
    // Acquire pairs with the release in prepareSpareChunks, so arena[current + 1] is seen once it
    // is counted.
    const auto prepared = arenaPrepared.load(std::memory_order_acquire);
    auto current = arenaBlock.load(std::memory_order_relaxed);
    auto used = arenaUsed.load(std::memory_order_relaxed);
    // For example, block 0 (4096 bytes) with 4000 used and a 200-byte message moves to block 1
    // (8192) at offset 0. This fails if block 1 is not prepared, or if the message is larger than
    // that block.
    if (used + size > arenaBlockSize(current))
    {
        // The rest of this block stays unused; the next one is bigger.
        if (current + 1 >= prepared || size > arenaBlockSize(current + 1))
            return nullptr;
        ++current;
        used = 0;
        arenaBlock.store(current, std::memory_order_relaxed);
    }
    block = (std::uint32_t)current;
    offset = (std::uint32_t)used;
    arenaUsed.store(used + size, std::memory_order_relaxed);
    return arena[current].get() + offset;
}

bool RecordingBuffer::pushLong(const MidiMessageAndTime& record, const juce::uint8* data, int size)
{
    if (size <= 0)
        return false;
    const auto entries = longMessageCount.load(std::memory_order_relaxed);
    auto* entry = longMessages.slot(entries);
    if (entry == nullptr)
        return false;
    std::uint32_t block = 0, offset = 0;
    auto* bytes = claimArenaBytes((std::size_t)size, block, offset);
    if (bytes == nullptr)
        return false;
    // Taken before push increments the count: this is where the event lands, and the index entry
    // points there.
    const auto index = count.load(std::memory_order_relaxed);
    if (!push(record))
        return false;
    // Bytes are copied only once the event is stored.
    std::memcpy(bytes, data, (std::size_t)size);
    *entry = {index, block, offset, (std::uint32_t)size};
    // The entry counts only after it is complete.
    longMessageCount.store(entries + 1, std::memory_order_relaxed);
    return true;
}

// Only counters and run details are reset. Chunks and arena blocks stay as they are, so nothing is
// freed here.
void RecordingBuffer::clear()
{
    count.store(0, std::memory_order_relaxed);
    arenaBlock.store(0, std::memory_order_relaxed);
    arenaUsed.store(0, std::memory_order_relaxed);
    longMessageCount.store(0, std::memory_order_relaxed);
    lastPpqPosition = 0.0;
    recordedBpm = 0.0;
    recordedNumerator = 0;
    recordedDenominator = 0;
    hostMidiRecorded = false;
    reachedCapacity = false;
}

void RecordingBuffer::prepareSpareChunks()
{
    const auto filled = size();
    // The buffer is kept at least spareChunks ahead of the chunk being filled. For example, 2500
    // events: 2500/1024 = 2, plus 1 + 4 gives 7 chunks (7168 events). An empty buffer gets the
    // idle 2.
    reserve(filled == 0 ? idleChunks * chunkSize
                        : (filled / chunkSize + 1 + spareChunks) * chunkSize);

    // Long messages: an index chunk and an arena block ahead of those in use.
    longMessages.prepare(
        longMessageCount.load(std::memory_order_relaxed) / decltype(longMessages)::chunkSize + 2);
    const auto prepared = arenaPrepared.load(std::memory_order_relaxed);
    const auto current = arenaBlock.load(std::memory_order_relaxed);
    // A further block is added only once the block in use is the last one prepared, and only if
    // anything has been written. This keeps an empty buffer at block 0.
    if (current + 1 >= prepared && prepared < arenaBlocks &&
        (arenaUsed.load(std::memory_order_relaxed) > 0 || current > 0))
    {
        arena[prepared] = std::make_unique<juce::uint8[]>(arenaBlockSize(prepared));
        arenaPrepared.store(prepared + 1, std::memory_order_release);
    }
}

void RecordingBuffer::reserve(std::size_t eventCount)
{
    // Rounds up: 1025 events need 2 chunks.
    events.prepare((eventCount + chunkSize - 1) / chunkSize);
}

void RecordingBuffer::releaseGrowth()
{
    events.shrink(idleChunks);
    longMessages.shrink(1);
    const auto prepared = arenaPrepared.load(std::memory_order_relaxed);
    // The count drops before the blocks are freed, and block 0 is always kept.
    arenaPrepared.store(1, std::memory_order_release);
    for (std::size_t block = 1; block < prepared; ++block)
        arena[block].reset();
}

void RecordingBuffer::rebuildLongMessages()
{
    // Repeated calls do nothing, so each long message is built once.
    if (longMessagesRebuilt)
        return;
    for (std::size_t i = 0; i < longMessageCount.load(std::memory_order_relaxed); ++i)
    {
        const auto& entry = longMessages[i];
        auto& message = events[entry.index].message;
        // The message is built from its arena bytes and keeps the time stamp already stored with
        // the event.
        message = juce::MidiMessage(arena[entry.block].get() + entry.offset, (int)entry.size,
                                    message.getTimeStamp());
    }
    longMessagesRebuilt = true;
}

void RecordingBuffer::releaseLongMessages()
{
    if (!longMessagesRebuilt)
        return;
    for (std::size_t i = 0; i < longMessageCount.load(std::memory_order_relaxed); ++i)
    {
        auto& message = events[longMessages[i].index].message;
        // Copy-assigned: the framework's move assignment would overwrite the
        // rebuilt message's heap bytes without freeing them.
        const juce::MidiMessage placeholder(0xF8, message.getTimeStamp());
        message = placeholder;
    }
    longMessagesRebuilt = false;
}
