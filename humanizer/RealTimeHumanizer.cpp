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
            midi.addEvent(*message, 0);
        return;
    default:
        if (const auto message = polyphonicHumanizer.createCCMessages(position, midi, numSamples))
            midi.addEvent(*message, 0);
        return;
    }
}
