#pragma once

#include "humanizer/MonophonicCCEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

class RecordingStateProcessor;

// Bass: one expression message per block that falls while a note is held.
class MonophonicRealTimeHumanizer
{
public:
    MonophonicRealTimeHumanizer(RecordingStateProcessor& recordingStateProcessor, State& state,
                                std::uint32_t seed);

    std::optional<juce::MidiMessage>
    createCCMessages(const juce::AudioPlayHead::PositionInfo& position,
                     const juce::MidiBuffer& midi);

private:
    RecordingStateProcessor& recordingStateProcessor;
    MonophonicCCEvents ccEvents;
};
