/*
 * For each audio block, takes the block's note-ons with their bar positions from the shared
 * RecordingStateProcessor, rewrites each velocity, then hands them to LiveNoteMover to move them
 * in time. The velocity offset comes from the learned meter when
 * MidiSampleTimingHumanizer::learnedMeter finds one, otherwise from the built-in table for the
 * time signature. Intensity scales that offset, and randomness adds seeded jitter. Velocity and
 * timing draw from separately seeded generators.
 */
#include "humanizer/DrumRealTimeHumanizer.h"

#include "humanizer/DrumVelocityEvents.h"
#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "processor/NoteEvents.h"
#include "processor/RecordingStateProcessor.h"
#include "processor/State.h"

#include <algorithm>

DrumRealTimeHumanizer::DrumRealTimeHumanizer(RecordingStateProcessor& sharedRecordingState,
                                             State& sharedState, std::uint32_t velocitySeed,
                                             std::uint32_t timingSeed)
    : recordingStateProcessor(sharedRecordingState), state(sharedState), generator(velocitySeed),
      timingHumanizer(sharedState, timingSeed), mover(timingHumanizer)
{
}

void DrumRealTimeHumanizer::humanizeBlock(const juce::AudioPlayHead::PositionInfo& position,
                                          juce::MidiBuffer& midi, int numSamples)
{
    // When the mover cannot take this buffer, the stored exact places are dropped and the block
    // passes through unchanged.
    if (!LiveNoteMover::fits(midi))
    {
        mover.clearExactPlaces();
        return;
    }

    auto recordingState = recordingStateProcessor.getRecordingState(position, midi);
    auto& blockNoteOns = recordingState.blockNoteOns;

    for (auto& record : blockNoteOns)
        humanizeVelocity(record);

    mover.move(blockNoteOns, midi, numSamples);
}

void DrumRealTimeHumanizer::humanizeVelocity(MidiMessageAndTime& record)
{
    const double p = GrooveTableLookup::normalisePositionInBar(
        record.positionInBar, state.timeSignature.quarterNotesPerBar);
    float difference = 0.0f;
    if (const auto* meter = MidiSampleTimingHumanizer::learnedMeter(state))
    {
        difference = static_cast<float>(Groove::nearestStep(*meter, p).velocity);
    }
    else
    {
        const auto& table = DrumVelocityEvents::getVelocityDifferenceValues(state.timeSignature);
        const auto key = GrooveTableLookup::nearestKey(table, p);
        // A table with no key near the position leaves the velocity offset at zero.
        difference = key != table.end() ? static_cast<float>(key->second) : 0.0f;
    }

    const float intensity = state.intensity->load();
    const float randomness = state.randomness->load();
    const float velocity = static_cast<float>(NoteEvents::velocity(record.message));

    // Velocity v is handled as v + 1 out of 128. For example, offset -10, intensity 1 and velocity
    // 100 give a = 91 and b = 93, which is set as 93/128.
    const float a = std::max(1.0f, difference * intensity + (velocity + 1.0f));
    float b = std::min(128.0f, a + 2.0f * intensity);

    // Randomness below 0.25 gives n = 0 and no jitter. At 0.6, n is 2 and the draw is shifted down
    // by 2 so it spreads to either side of b.
    const int n = static_cast<int>(randomness * 4.0f);
    if (n > 0)
    {
        const auto u = static_cast<float>(
            RandomDraw::uniformUpTo(generator, 2u * static_cast<std::uint32_t>(n)));
        // Never below 1: a note-on of velocity 0 would be a note-off.
        b = std::min(128.0f, std::max(1.0f, b + (u - static_cast<float>(n))));
    }

    record.message.setVelocity(b / 128.0f);
}
