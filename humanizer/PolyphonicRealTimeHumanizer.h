/*
 * Declares the pad humanizer, which holds a shared recording-state processor by reference, so it
 * is owned elsewhere, and owns its own seeded swell generator, yielding at most one expression
 * message per block.
 */
#pragma once

#include "humanizer/PolyphonicCCEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

class RecordingStateProcessor;

// Pad: one expression message per block following a two-bar swell.
class PolyphonicRealTimeHumanizer
{
public:
    PolyphonicRealTimeHumanizer(RecordingStateProcessor& recordingStateProcessor, State& state,
                                std::uint32_t seed);

    std::optional<juce::MidiMessage>
    createCCMessages(const juce::AudioPlayHead::PositionInfo& position,
                     const juce::MidiBuffer& midi, int numSamples);

private:
    RecordingStateProcessor& recordingStateProcessor;
    PolyphonicCCEvents ccEvents;
};
