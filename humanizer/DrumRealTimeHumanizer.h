#pragma once

#include "humanizer/LiveNoteMover.h"
#include "humanizer/MidiSampleTimingHumanizer.h"
#include "processor/ExactPlace.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <random>
#include <vector>

class RecordingStateProcessor;
class State;

// New velocities from the drum tables (or a groove's accents) and the live
// timing's moves.
class DrumRealTimeHumanizer
{
public:
    DrumRealTimeHumanizer(RecordingStateProcessor& recordingStateProcessor, State& state,
                          std::uint32_t velocitySeed, std::uint32_t timingSeed);

    void humanizeBlock(const juce::AudioPlayHead::PositionInfo& position, juce::MidiBuffer& midi,
                       int numSamples);

    void humanizeVelocity(MidiMessageAndTime& record);

    // For the exact live timing: see LiveNoteMover.
    const std::vector<ExactPlace>& getExactPlaces() const { return mover.getExactPlaces(); }

private:
    RecordingStateProcessor& recordingStateProcessor;
    State& state;
    std::mt19937 generator;
    MidiSampleTimingHumanizer timingHumanizer;
    LiveNoteMover mover;
};
