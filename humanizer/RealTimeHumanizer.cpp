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
    const auto type = state.getSelectedHumanizerType();
    drumBlock = type == HumanizingTypes::Drums;
    switch (type)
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

const std::vector<ExactPlace>* RealTimeHumanizer::getExactPlaces() const
{
    if (!drumBlock || drumHumanizer.getExactPlaces().empty())
        return nullptr;
    return &drumHumanizer.getExactPlaces();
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
