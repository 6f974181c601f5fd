/*
 * Produces one controller 11 message on MIDI channel 1 per block. Its value comes from
 * MonophonicCCEvents, for how long the longest-held note has lasted at the block's transport
 * position. The optional is always filled here.
 */
#include "humanizer/MonophonicRealTimeHumanizer.h"

#include "processor/RecordingStateProcessor.h"

#include <algorithm>

MonophonicRealTimeHumanizer::MonophonicRealTimeHumanizer(
    RecordingStateProcessor& sharedRecordingState, State& sharedState, std::uint32_t seed)
    : recordingStateProcessor(sharedRecordingState), ccEvents(sharedState, seed)
{
}

std::optional<juce::MidiMessage>
MonophonicRealTimeHumanizer::createCCMessages(const juce::AudioPlayHead::PositionInfo& position,
                                              const juce::MidiBuffer& midi)
{
    const auto recordingState = recordingStateProcessor.getRecordingState(position, midi);
    // Without a host position, the block is taken to start at 0.
    const double cur = position.getPpqPosition().orFallback(0.0);

    // How long the longest-held note has sounded at the block start; a note
    // that began inside this block counts 0.
    double held = 0.0;
    for (const auto& note : recordingState.heldNotes)
        held = std::max(held, cur - note.ppqPosition);

    const auto value = ccEvents.getValueForHeldDuration(held);
    return juce::MidiMessage::controllerEvent(1, 11, value);
}
