#pragma once

#include "processor/MidiMessageAndTime.h"
#include "recording/ChunkedStorage.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// One transport run's recording, in storage that the message thread prepares
// ahead: the audio thread only fills slots that already exist, so recording
// never allocates, locks or frees. An idle buffer keeps a little; while a run
// fills it, the message thread keeps room ahead of it, and once the run has
// become the take the storage it grew is given back.
//
// Messages longer than a MidiMessage holds inline (sysex) would allocate when
// copied: their bytes go into blocks of their own (each twice the size of
// the one before), and the message thread rebuilds them before it reads the
// recording.
class RecordingBuffer
{
public:
    static constexpr std::size_t chunkSize = 1024;
    static constexpr std::size_t maxChunks = 4096;
    static constexpr std::size_t capacity = chunkSize * maxChunks; // 4,194,304 events
    // What an idle buffer keeps, and how far a filling one grows ahead.
    static constexpr std::size_t idleChunks = 2;
    static constexpr std::size_t spareChunks = 4;
    // Long-message bytes: blocks of 4 KiB, 8 KiB ... 256 KiB (508 KiB in all;
    // one message up to 256 KiB).
    static constexpr std::size_t firstArenaBlockSize = 4096;
    static constexpr std::size_t arenaBlocks = 7;
    static constexpr std::size_t maxLongMessages = 4096;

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

    // Message thread: keeps room ahead of what is filled (an empty buffer:
    // its idle amount); or at least room for `events`.
    void prepareSpareChunks();
    void reserve(std::size_t events);
    // Owner, while the audio thread does not use the buffer: gives back what
    // a run grew, keeping the idle amount.
    void releaseGrowth();
    // Events the buffer has room for now.
    std::size_t preparedEvents() const { return events.preparedChunks() * chunkSize; }

    // Owner after hand-over: rebuilds the long messages in place before the
    // recording is read, and frees them again before the buffer is reused.
    void rebuildLongMessages();
    void releaseLongMessages();

    MidiMessageAndTime& operator[](std::size_t index) { return events[index]; }
    const MidiMessageAndTime& operator[](std::size_t index) const { return events[index]; }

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
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t size;
    };

    static std::size_t arenaBlockSize(std::size_t block) { return firstArenaBlockSize << block; }
    // The bytes of one long message, in the block in use or the next one.
    juce::uint8* claimArenaBytes(std::size_t size, std::uint32_t& block, std::uint32_t& offset);

    ChunkedStorage<MidiMessageAndTime, chunkSize, maxChunks> events;
    std::atomic<std::size_t> count{0};

    std::array<std::unique_ptr<juce::uint8[]>, arenaBlocks> arena;
    std::atomic<std::size_t> arenaPrepared{0};
    // Written by the filling thread, read by the message thread to grow ahead.
    std::atomic<std::size_t> arenaBlock{0};
    std::atomic<std::size_t> arenaUsed{0};
    ChunkedStorage<LongMessage, 256, maxLongMessages / 256> longMessages;
    std::atomic<std::size_t> longMessageCount{0};
    bool longMessagesRebuilt = false;

    RecordingBuffer(const RecordingBuffer&) = delete;
    RecordingBuffer& operator=(const RecordingBuffer&) = delete;
};
