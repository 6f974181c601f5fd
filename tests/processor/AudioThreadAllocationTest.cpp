// Counts heap allocations made inside processBlock. The global allocation
// functions are replaced in this test binary; they count only while the
// calling thread has switched counting on. ThreadSanitizer brings its own.
#if !defined(__SANITIZE_THREAD__)

#include "helpers/MidiBuilder.h"
#include "helpers/PerformanceFile.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (auto* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto a = static_cast<std::size_t>(alignment);
    if (auto* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace
{
// Runs one block with allocation counting on; returns the count.
long countedBlock(ProcessorHarness& harness, juce::MidiBuffer& midi)
{
    harness.audio.setSize(2, harness.blockSize, false, false, true);
    allocations = 0;
    counting = true;
    harness.processor.processBlock(harness.audio, midi);
    counting = false;
    return allocations;
}
} // namespace

TEST(AudioThreadAllocation, NoneInAnyModeOrTransition)
{
    // A learned groove, switched to while the transport plays.
    auto learned = eighths(2, 1.0 / 6.0).learn();
    ASSERT_TRUE(learned.groove.has_value());
    const auto groove = std::make_shared<const Groove>(std::move(*learned.groove));
    for (const auto [type, liveTiming, withGroove] :
         {std::tuple{1.0f, 0.0f, false}, std::tuple{2.0f, 0.0f, false},
          std::tuple{3.0f, 0.0f, false}, std::tuple{1.0f, 1.0f, false},
          std::tuple{3.0f, 1.0f, false}, std::tuple{1.0f, 0.0f, true},
          std::tuple{1.0f, 1.0f, true}, std::tuple{2.0f, 0.0f, true},
          std::tuple{2.0f, 1.0f, true}, std::tuple{3.0f, 0.0f, true},
          std::tuple{3.0f, 1.0f, true}})
    {
        SCOPED_TRACE(testing::Message() << "type " << type << ", live timing " << liveTiming
                                        << (withGroove ? ", learned groove" : ""));
        ProcessorHarness harness;
        harness.setParameter("type", type);
        harness.setParameter("timing", 5.0f);
        harness.setParameter("liveTiming", liveTiming);
        harness.setParameter("randomness", 2.0f);
        // A host's MIDI buffer keeps its storage from block to block.
        juce::MidiBuffer midi;
        midi.ensureSize(4096);

        long total = 0;
        double ppq = 0.0;
        const auto block = [&](bool playing, int notes)
        {
            harness.playHead.playing(playing).ppq(ppq).lastBarStart(std::floor(ppq / 4.0) * 4.0);
            midi.clear();
            for (int i = 0; i < notes; ++i)
            {
                midi.addEvent(MidiBuilder::noteOn(36 + i % 24, 90), i * 31);
                midi.addEvent(MidiBuilder::cc(1, i % 128), i * 31 + 7);
                midi.addEvent(MidiBuilder::noteOff(36 + i % 24), i * 31 + 20);
            }
            total += countedBlock(harness, midi);
            ppq += harness.blockLengthInQuarterNotes();
        };

        block(false, 4);
        block(true, 0);               // start
        for (int i = 0; i < 625; ++i) // 10,000 notes with controllers
        {
            if (withGroove && i == 100)
                harness.processor.getState().groove.set(groove);
            block(true, 16);
        }
        block(true, 0);
        block(false, 0); // stop: the run is handed over
        block(true, 8);  // play again at once
        block(false, 0);
        EXPECT_EQ(harness.processor.isLiveTimingExact(), liveTiming > 0.5f);
        EXPECT_EQ(total, 0);

        // The message thread then makes both takes; there it may allocate.
        const auto version = harness.processor.getState().getTakeVersion();
        ASSERT_TRUE(harness.settle());
        EXPECT_EQ(harness.processor.getState().getTakeVersion(), version + 2);
        EXPECT_EQ(harness.processor.getState().notes.size(), 8u);
    }
}

#endif
