/*
 * Measures the block's host position from the recording start and asks the swell generator for a
 * value, which becomes a controller 11 message on channel 1; no value means no message.
 */
#include "humanizer/PolyphonicRealTimeHumanizer.h"

#include "processor/RecordingStateProcessor.h"

PolyphonicRealTimeHumanizer::PolyphonicRealTimeHumanizer(
    RecordingStateProcessor& sharedRecordingState, State& sharedState, std::uint32_t seed)
    : recordingStateProcessor(sharedRecordingState), ccEvents(sharedState, seed)
{
}

std::optional<juce::MidiMessage>
PolyphonicRealTimeHumanizer::createCCMessages(const juce::AudioPlayHead::PositionInfo& position,
                                              const juce::MidiBuffer& midi, int numSamples)
{
    const auto recordingState = recordingStateProcessor.getRecordingState(position, midi);
    // A host without a musical position gives 0, so cur becomes the negated recording start.
    const double cur = position.getPpqPosition().orFallback(0.0) - recordingState.recordingStartPpq;

    if (const auto value = ccEvents.getValueForBlock(cur, numSamples))
        return juce::MidiMessage::controllerEvent(1, 11, *value);
    return std::nullopt;
}
