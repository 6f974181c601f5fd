#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

// Slots in chunks that never move once made, so one thread can fill the
// slots already made while another makes more: the writer never allocates,
// and the storage grows (and is given back) on the owning thread.
template <typename T, std::size_t ChunkSize, std::size_t MaxChunks> class ChunkedStorage
{
public:
    static constexpr std::size_t chunkSize = ChunkSize;
    static constexpr std::size_t capacity = ChunkSize * MaxChunks;

    // Writer: the slot, or nullptr when its chunk is not made yet.
    T* slot(std::size_t index)
    {
        if (index / ChunkSize >= prepared.load(std::memory_order_acquire))
            return nullptr;
        return &(*this)[index];
    }

    T& operator[](std::size_t index) { return chunks[index / ChunkSize][index % ChunkSize]; }
    const T& operator[](std::size_t index) const
    {
        return chunks[index / ChunkSize][index % ChunkSize];
    }

    // Owner: at least `count` chunks made (up to the maximum).
    void prepare(std::size_t count)
    {
        for (auto made = prepared.load(std::memory_order_relaxed);
             made < std::min(count, MaxChunks); ++made)
        {
            chunks[made] = std::make_unique<T[]>(ChunkSize);
            // The writer sees the chunk only once it is complete.
            prepared.store(made + 1, std::memory_order_release);
        }
    }

    // Owner, while no writer uses the storage: keeps only `count` chunks.
    void shrink(std::size_t count)
    {
        const auto made = prepared.load(std::memory_order_relaxed);
        if (made <= count)
            return;
        prepared.store(count, std::memory_order_release);
        for (auto i = count; i < made; ++i)
            chunks[i].reset();
    }

    std::size_t preparedChunks() const { return prepared.load(std::memory_order_acquire); }

private:
    std::array<std::unique_ptr<T[]>, MaxChunks> chunks;
    std::atomic<std::size_t> prepared{0};
};
