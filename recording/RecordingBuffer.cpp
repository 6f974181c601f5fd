#include "recording/RecordingBuffer.h"

#include <cstring>

namespace
{
constexpr std::size_t maxLongMessages = 4096;
}

RecordingBuffer::RecordingBuffer()
{
    arena.resize(longMessageArenaSize);
    longMessages.reserve(maxLongMessages);
    for (std::size_t i = 0; i < initialChunks; ++i)
        addChunk();
}

RecordingBuffer::~RecordingBuffer() = default;

void RecordingBuffer::addChunk()
{
    const auto prepared = preparedChunks.load(std::memory_order_relaxed);
    if (prepared >= maxChunks)
        return;
    chunks[prepared] = std::make_unique<MidiMessageAndTime[]>(chunkSize);
    // The writer sees the chunk only once it is complete.
    preparedChunks.store(prepared + 1, std::memory_order_release);
}

bool RecordingBuffer::push(const MidiMessageAndTime& record)
{
    const auto index = count.load(std::memory_order_relaxed);
    if (index / chunkSize >= preparedChunks.load(std::memory_order_acquire))
        return false;
    (*this)[index] = record;
    count.store(index + 1, std::memory_order_relaxed);
    return true;
}

bool RecordingBuffer::pushLong(const MidiMessageAndTime& record, const juce::uint8* data, int size)
{
    if (size <= 0 || arenaUsed + (std::size_t)size > arena.size() ||
        longMessages.size() >= maxLongMessages)
        return false;
    const auto index = size_t(count.load(std::memory_order_relaxed));
    if (!push(record))
        return false;
    std::memcpy(arena.data() + arenaUsed, data, (std::size_t)size);
    longMessages.push_back({index, (std::uint32_t)arenaUsed, (std::uint32_t)size});
    arenaUsed += (std::size_t)size;
    return true;
}

void RecordingBuffer::clear()
{
    count.store(0, std::memory_order_relaxed);
    arenaUsed = 0;
    longMessages.clear();
    lastPpqPosition = 0.0;
    recordedBpm = 0.0;
    recordedNumerator = 0;
    recordedDenominator = 0;
    hostMidiRecorded = false;
    reachedCapacity = false;
}

void RecordingBuffer::prepareSpareChunks()
{
    reserve((size() / chunkSize + 1 + spareChunks) * chunkSize);
}

void RecordingBuffer::reserve(std::size_t events)
{
    const auto needed = (events + chunkSize - 1) / chunkSize;
    while (preparedChunks.load(std::memory_order_relaxed) < std::min(needed, maxChunks))
        addChunk();
}

void RecordingBuffer::rebuildLongMessages()
{
    if (longMessagesRebuilt)
        return;
    for (const auto& entry : longMessages)
    {
        auto& message = (*this)[entry.index].message;
        message =
            juce::MidiMessage(arena.data() + entry.offset, (int)entry.size, message.getTimeStamp());
    }
    longMessagesRebuilt = true;
}

void RecordingBuffer::releaseLongMessages()
{
    if (!longMessagesRebuilt)
        return;
    for (const auto& entry : longMessages)
    {
        auto& message = (*this)[entry.index].message;
        // Copy-assigned: the framework's move assignment would overwrite the
        // rebuilt message's heap bytes without freeing them.
        const juce::MidiMessage placeholder(0xF8, message.getTimeStamp());
        message = placeholder;
    }
    longMessagesRebuilt = false;
}
