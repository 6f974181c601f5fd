/*
 * Computes live drum note-on shifts in samples at the 48 kHz table rate. With a learned groove for
 * the current signature, its step in quarter notes is converted to samples at the host tempo.
 * Otherwise, the built-in shifting table is read. The Timing knob scales the step, and Randomness
 * adds integer jitter from a single draw. getShift returns both the position clamped into the
 * block and the exact shift rescaled to the host rate. largestEarlyShift bounds the earliest shift
 * the built-in tables allow, for latency.
 */
#include "humanizer/MidiSampleTimingHumanizer.h"

#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "humanizer/TimingShiftEvents.h"
#include "processor/State.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each step of the Randomness knob widens the jitter by 40 table-rate samples to each side.
constexpr float randomWidthPerStep = 40.0f;
}

MidiSampleTimingHumanizer::MidiSampleTimingHumanizer(State& sharedState, std::uint32_t seed)
    : state(sharedState), generator(seed)
{
}

MidiSampleTimingHumanizer::Shift
MidiSampleTimingHumanizer::getShift(const MidiMessageAndTime& record, int samplePosition,
                                    int numSamples)
{
    const double p = GrooveTableLookup::normalisePositionInBar(
        record.positionInBar, state.timeSignature.quarterNotesPerBar);
    float difference = 0.0f;
    if (const auto* meter = learnedMeter(state))
    {
        // Quarter notes at the host's tempo, in the table's samples.
        const double bpm = state.bpm > 0.0 ? state.bpm : 120.0;
        // A step of 0.05 quarter notes at 120 bpm gives 0.05 × 0.5 s × 48000 = 1200 samples.
        difference =
            static_cast<float>(Groove::floorStep(*meter, p).timing * 60.0 / bpm * tableSampleRate);
    }
    else
    {
        const auto& table = TimingShiftEvents::getShiftingDifferenceValues(state.timeSignature);
        const auto key = GrooveTableLookup::floorKey(table, p);
        difference = key != table.end() ? static_cast<float>(key->second) : 0.0f;
    }

    // The int cast truncates toward zero, so a scaled shift of −3.7 becomes −3.
    int shift = static_cast<int>(difference * state.timing->load());

    // Randomness 0.5 gives n = 20. The draw bound is 2n, and n is subtracted so the jitter is
    // centred on the table shift.
    const int n = static_cast<int>(state.randomness->load() * randomWidthPerStep);
    if (n > 0)
        shift = shift - n +
                static_cast<int>(
                    RandomDraw::uniformUpTo(generator, 2u * static_cast<std::uint32_t>(n)));

    // In the block, never out of it: no event is held back or sent early.
    return {std::clamp(samplePosition + shift, 0, std::max(0, numSamples - 1)),
            static_cast<int>(std::lround(shift * state.sampleRate / tableSampleRate))};
}

const Groove::Meter* MidiSampleTimingHumanizer::learnedMeter(const State& state)
{
    // Null when no live groove is set; otherwise whatever the groove's find gives for the current
    // signature.
    return state.liveGroove != nullptr ? state.liveGroove->find(state.timeSignature.numerator,
                                                                state.timeSignature.denominator)
                                       : nullptr;
}

int MidiSampleTimingHumanizer::largestEarlyShift()
{
    // Computed once on first call; static local initialisation is thread-safe in C++.
    static const int largest = []
    {
        int earliest = 0;
        // Only the built-in tables are scanned, so learned grooves do not enter this bound.
        for (const auto* table : {&TimingTwoByFourShiftEvents::shiftingDifferenceValues,
                                  &TimingThreeByFourShiftEvents::shiftingDifferenceValues,
                                  &TimingFourByFourShiftEvents::shiftingDifferenceValues,
                                  &TimingSixByEightShiftEvents::shiftingDifferenceValues})
            for (const auto& [position, value] : *table)
                earliest = std::min(earliest, static_cast<int>(value));
        // The knobs' largest value, 5, for both Timing and Randomness.
        constexpr float knobMaximum = 5.0f;
        // An earliest table value of −30 gives 30 × 5 + 40 × 5 = 350 samples.
        return static_cast<int>(-earliest * knobMaximum + randomWidthPerStep * knobMaximum);
    }();
    return largest;
}
