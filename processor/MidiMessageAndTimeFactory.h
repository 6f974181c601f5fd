#pragma once

#include "processor/MidiMessageAndTime.h"

#include <juce_audio_basics/juce_audio_basics.h>

class State;

// Gives one event of a block its musical position, bar start and position in
// the bar, from the host position and the State's tempo, sample rate and
// time signature.
class MidiMessageAndTimeFactory
{
public:
    explicit MidiMessageAndTimeFactory(State& sharedState) : state(sharedState) {}

    MidiMessageAndTime createMidiMessageAndTime(const juce::AudioPlayHead::PositionInfo& position,
                                                const juce::MidiMessage& message) const;

private:
    State& state;
};
