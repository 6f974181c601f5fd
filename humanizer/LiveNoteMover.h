#pragma once

#include "processor/ExactPlace.h"
#include "processor/MidiMessageAndTime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class MidiSampleTimingHumanizer;

// Rewrites a block's note-ons with the velocities their records were given
// and moves them by the live timing: within the block, and, for the
// notes the block cannot hold, to where they belong.
class LiveNoteMover
{
public:
    explicit LiveNoteMover(MidiSampleTimingHumanizer& timingHumanizer);

    // Whether a block is small enough to be rewritten: storage is reserved
    // once, and a block beyond it leaves as it came.
    static bool fits(const juce::MidiBuffer& midi)
    {
        return midi.getNumEvents() <= maxEventsPerBlock && midi.data.size() <= maxBytesPerBlock;
    }

    // The k-th note-on of a pitch in the buffer takes the k-th record of that
    // pitch. The buffer must fit.
    void move(const std::vector<MidiMessageAndTime>& blockNoteOns, juce::MidiBuffer& midi,
              int numSamples);

    // Where each event of the buffer the last move left came and where it
    // goes, unclamped, in buffer order (only note-ons move). Empty when the
    // block was left as it came.
    const std::vector<ExactPlace>& getExactPlaces() const { return exactPlaces; }
    void clearExactPlaces() { exactPlaces.clear(); }

    static constexpr int maxEventsPerBlock = 4096;
    static constexpr int maxBytesPerBlock = 64 * 1024;

private:
    struct IncomingEvent
    {
        const juce::uint8* data;
        int size;
        int samplePosition;
        // Same-pitch note-off bounds for a note-on, so that it never crosses one.
        int earliest;
        int latest;
        int outPosition = 0;
        int exactPosition = 0;
        std::array<juce::uint8, 3> noteOn{};
    };

    void collectIncomingEvents(const juce::MidiBuffer& midi, int numSamples);
    // Writes one event in the buffer's layout at destination; returns the end.
    static juce::uint8* writeEvent(juce::uint8* destination, const juce::uint8* data, int size,
                                   int samplePosition);
    static constexpr std::size_t headerBytes = sizeof(juce::int32) + sizeof(juce::uint16);

    MidiSampleTimingHumanizer& timingHumanizer;
    std::vector<IncomingEvent> incoming;
    std::vector<std::uint64_t> insertionOrder;
    std::vector<std::size_t> nextOfSamePitch;
    std::vector<ExactPlace> exactPlaces;
    juce::MidiBuffer out;
};
