/*
 * Routes each block by the selected humanizer type. Drums go wholly to the drum humanizer. Bass
 * and Pad get one expression message copied to their channels, then groove accents and timing when
 * a learned meter exists. drumBlock and bandNotesMoved, reset each block, tell getExactPlaces
 * whose places apply, so read it after humanizeBlock.
 */
#include "humanizer/RealTimeHumanizer.h"

#include "humanizer/GrooveTableLookup.h"
#include "processor/HumanizingTypes.h"
#include "processor/NoteEvents.h"
#include "processor/State.h"

#include <algorithm>
#include <cmath>

// bandMover is built from bandTiming, so bandTiming must be declared, and thus constructed, first;
// it reuses the drum timing seed.
RealTimeHumanizer::RealTimeHumanizer(State& sharedState, const EngineSeeds& seeds)
    : state(sharedState), recordingStateProcessor(sharedState),
      drumHumanizer(recordingStateProcessor, state, seeds.drumVelocity, seeds.drumTiming),
      monophonicHumanizer(recordingStateProcessor, state, seeds.monophonic),
      polyphonicHumanizer(recordingStateProcessor, state, seeds.polyphonic),
      bandTiming(sharedState, seeds.drumTiming), bandMover(bandTiming)
{
}

void RealTimeHumanizer::humanizeBlock(const juce::AudioPlayHead::PositionInfo& position,
                                      juce::MidiBuffer& midi, int numSamples)
{
    const auto type = state.getSelectedHumanizerType();
    drumBlock = type == HumanizingTypes::Drums;
    // Cleared first so a block where applyGroove returns early reports no moved band notes.
    bandNotesMoved = false;
    switch (type)
    {
    case HumanizingTypes::Drums:
        drumHumanizer.humanizeBlock(position, midi, numSamples);
        return;
    case HumanizingTypes::Bass:
        if (const auto message = monophonicHumanizer.createCCMessages(position, midi))
            addExpression(*message, midi);
        break;
    default:
        if (const auto message = polyphonicHumanizer.createCCMessages(position, midi, numSamples))
            addExpression(*message, midi);
        break;
    }
    applyGroove(midi, numSamples);
}

void RealTimeHumanizer::applyGroove(juce::MidiBuffer& midi, int numSamples)
{
    const auto* meter = MidiSampleTimingHumanizer::learnedMeter(state);
    if (meter == nullptr || !LiveNoteMover::fits(midi))
        return;
    auto& blockNoteOns = recordingStateProcessor.getBlockNoteOns();
    const float intensity = state.intensity->load();
    for (auto& record : blockNoteOns)
    {
        const double p = GrooveTableLookup::normalisePositionInBar(
            record.positionInBar, state.timeSignature.quarterNotesPerBar);
        // Example: record velocity 90, step velocity 10, intensity 0.5 give an accent of 5 and a
        // velocity of 95 before clamping.
        const double accent = Groove::nearestStep(*meter, p).velocity * intensity;
        const auto velocity = (int)std::lround(NoteEvents::velocity(record.message) + accent);
        // Never 0: a note-on of velocity 0 would be a note-off.
        record.message.setVelocity((float)std::clamp(velocity, 1, 127) / 127.0f);
    }
    bandMover.move(blockNoteOns, midi, numSamples);
    bandNotesMoved = true;
}

const std::vector<ExactPlace>* RealTimeHumanizer::getExactPlaces() const
{
    const auto& places = drumBlock ? drumHumanizer.getExactPlaces() : bandMover.getExactPlaces();
    // Band blocks report places only when applyGroove reached bandMover.move this block.
    if ((!drumBlock && !bandNotesMoved) || places.empty())
        return nullptr;
    return &places;
}

void RealTimeHumanizer::addExpression(const juce::MidiMessage& message, juce::MidiBuffer& midi)
{
    // A block with nothing sounding keeps the previous mask, so the swell still reaches the
    // channels that last played.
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
