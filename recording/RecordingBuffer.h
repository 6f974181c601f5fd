#pragma once

#include "processor/MidiMessageAndTime.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One transport run's recording, in storage that the message thread prepares
// ahead: the audio thread only fills slots that already exist, so recording
// never allocates, locks or frees. Chunks never move, so the storage can grow
// (on the message thread) while the audio thread writes.
//
// Messages longer than a MidiMessage holds inline (sysex) would allocate when
// copied: their bytes go into a byte arena instead, and the message thread
// rebuilds them before it reads the recording.
class RecordingBuffer
{
public:
    static constexpr std::size_t chunkSize = 8192;
    static constexpr std::size_t maxChunks = 512;
    static constexpr std::size_t capacity = chunkSize * maxChunks; // 4,194,304 events
    static constexpr std::size_t initialChunks = 4;
    static constexpr std::size_t spareChunks = 2;
    static constexpr std::size_t longMessageArenaSize = 256 * 1024;

    RecordingBuffer();
    ~RecordingBuffer();

    // Audio thread (or whichever thread owns the buffer). False when full:
    // the ceiling, or storage the message thread has not prepared yet.
    bool push(const MidiMessageAndTime& record);
    bool pushLong(const MidiMessageAndTime& record, const juce::uint8* data, int size);
    // Forgets the recording in constant time. Only for a buffer whose long
    // messages have not been rebuilt (see releaseLongMessages).
    void clear();

    std::size_t size() const { return count.load(std::memory_order_relaxed); }
    bool empty() const { return size() == 0; }

    // Message thread: keeps spareChunks prepared past what is filled; or at
    // least room for `events`.
    void prepareSpareChunks();
    void reserve(std::size_t events);

    // Owner after hand-over: rebuilds the long messages in place before the
    // recording is read, and frees them again before the buffer is reused.
    void rebuildLongMessages();
    void releaseLongMessages();

    MidiMessageAndTime& operator[](std::size_t index)
    {
        return chunks[index / chunkSize][index % chunkSize];
    }
    const MidiMessageAndTime& operator[](std::size_t index) const
    {
        return chunks[index / chunkSize][index % chunkSize];
    }

    template <typename Buffer, typename Value> class Iterator
    {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = MidiMessageAndTime;
        Iterator(Buffer* b, std::size_t i) : buffer(b), index(i) {}
        Value& operator*() const { return (*buffer)[index]; }
        Value* operator->() const { return &(*buffer)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index == other.index; }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        Buffer* buffer;
        std::size_t index;
    };
    using const_iterator = Iterator<const RecordingBuffer, const MidiMessageAndTime>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Run details the owner hands over with the recording.
    double lastPpqPosition = 0.0;
    // The tempo and time signature last written into the recording (0: none
    // yet this run).
    double recordedBpm = 0.0;
    int recordedNumerator = 0;
    int recordedDenominator = 0;
    bool hostMidiRecorded = false;
    bool reachedCapacity = false;

private:
    struct LongMessage
    {
        std::size_t index;
        std::uint32_t offset;
        std::uint32_t size;
    };

    void addChunk();

    std::array<std::unique_ptr<MidiMessageAndTime[]>, maxChunks> chunks;
    std::atomic<std::size_t> preparedChunks{0};
    std::atomic<std::size_t> count{0};

    std::vector<juce::uint8> arena;
    std::size_t arenaUsed = 0;
    std::vector<LongMessage> longMessages;
    bool longMessagesRebuilt = false;

    RecordingBuffer(const RecordingBuffer&) = delete;
    RecordingBuffer& operator=(const RecordingBuffer&) = delete;
};
