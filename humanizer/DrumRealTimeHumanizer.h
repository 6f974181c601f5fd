#pragma once

#include "humanizer/MidiSampleTimingHumanizer.h"
#include "processor/ExactPlace.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

class RecordingStateProcessor;
class State;

// New velocities from the drum tables and small moves within the block.
class DrumRealTimeHumanizer
{
public:
    DrumRealTimeHumanizer(RecordingStateProcessor& recordingStateProcessor, State& state,
                          std::uint32_t velocitySeed, std::uint32_t timingSeed);

    void humanizeBlock(const juce::AudioPlayHead::PositionInfo& position, juce::MidiBuffer& midi,
                       int numSamples);

    void humanizeVelocity(MidiMessageAndTime& record);

    // For the exact live timing: where each event of the buffer the last
    // block left came and where it goes, unclamped, in buffer order (only
    // note-ons move). Empty when the block was left as it came.
    const std::vector<ExactPlace>& getExactPlaces() const { return exactPlaces; }

    // Storage is reserved once; a block beyond it leaves as it came.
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

    RecordingStateProcessor& recordingStateProcessor;
    State& state;
    std::mt19937 generator;
    MidiSampleTimingHumanizer timingHumanizer;

    std::vector<IncomingEvent> incoming;
    std::vector<std::uint64_t> insertionOrder;
    std::vector<std::size_t> nextOfSamePitch;
    std::vector<ExactPlace> exactPlaces;
    juce::MidiBuffer out;
};
