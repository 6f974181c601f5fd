#include "humanizer/RealTimeHumanizer.h"

#include "processor/HumanizingTypes.h"
#include "processor/State.h"

RealTimeHumanizer::RealTimeHumanizer(State& sharedState, const EngineSeeds& seeds)
    : state(sharedState), recordingStateProcessor(sharedState),
      drumHumanizer(recordingStateProcessor, state, seeds.drumVelocity, seeds.drumTiming),
      monophonicHumanizer(recordingStateProcessor, state, seeds.monophonic),
      polyphonicHumanizer(recordingStateProcessor, state, seeds.polyphonic)
{
}

void RealTimeHumanizer::humanizeBlock(const juce::AudioPlayHead::PositionInfo& position,
                                      juce::MidiBuffer& midi, int numSamples)
{
    switch (state.getSelectedHumanizerType())
    {
    case HumanizingTypes::Drums:
        drumHumanizer.humanizeBlock(position, midi, numSamples);
        return;
    case HumanizingTypes::Bass:
        if (const auto message = monophonicHumanizer.createCCMessages(position, midi))
            addExpression(*message, midi);
        return;
    default:
        if (const auto message = polyphonicHumanizer.createCCMessages(position, midi, numSamples))
            addExpression(*message, midi);
        return;
    }
}

void RealTimeHumanizer::addExpression(const juce::MidiMessage& message, juce::MidiBuffer& midi)
{
    if (const auto sounding = recordingStateProcessor.soundingChannels(); sounding != 0)
        expressionChannels = sounding;
    for (int channel = 1; channel <= 16; ++channel)
    {
        if ((expressionChannels & (1u << (channel - 1))) == 0)
            continue;
        auto onChannel = message;
        onChannel.setChannel(channel);
        midi.addEvent(onChannel, 0);
    }
}
