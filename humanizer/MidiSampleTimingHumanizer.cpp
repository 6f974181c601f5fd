#include "humanizer/MidiSampleTimingHumanizer.h"

#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "humanizer/TimingShiftEvents.h"
#include "processor/State.h"

#include <algorithm>

MidiSampleTimingHumanizer::MidiSampleTimingHumanizer(State& sharedState, std::uint32_t seed)
    : state(sharedState), generator(seed)
{
}

int MidiSampleTimingHumanizer::getShiftedSamplePosition(const MidiMessageAndTime& record,
                                                        int samplePosition, int numSamples)
{
    const auto& table = TimingShiftEvents::getShiftingDifferenceValues(state.timeSignature);
    const double p = GrooveTableLookup::normalisePositionInBar(
        record.positionInBar, state.timeSignature.quarterNotesPerBar);
    const auto key = GrooveTableLookup::floorKey(table, p);
    const float difference = key != table.end() ? static_cast<float>(key->second) : 0.0f;

    int shift = static_cast<int>(difference * state.timing->load());

    const int n = static_cast<int>(state.randomness->load() * 40.0f);
    if (n > 0)
        shift = shift - n +
                static_cast<int>(
                    RandomDraw::uniformUpTo(generator, 2u * static_cast<std::uint32_t>(n)));

    // Never out of the block: no event is held back or sent early.
    return std::clamp(samplePosition + shift, 0, std::max(0, numSamples - 1));
}
