#include "humanizer/MidiRecorderTimingHumanizer.h"

#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "humanizer/TimingShiftEvents.h"
#include "processor/State.h"

MidiRecorderTimingHumanizer::MidiRecorderTimingHumanizer(State& sharedState, std::uint32_t seed)
    : state(sharedState), generator(seed)
{
}

double MidiRecorderTimingHumanizer::humanizeEventTiming(const MidiMessageAndTime& event)
{
    return humanizeEventTiming(event, state.timeSignature);
}

double MidiRecorderTimingHumanizer::humanizeEventTiming(const MidiMessageAndTime& event,
                                                        const TimeSignature& signature)
{
    // The run's time signature, not the event's. The choice is kept while the
    // signature stays: a take asks once per note event.
    if (table == nullptr || !(tableSignature == signature))
    {
        table = &TimingShiftEvents::getQuarterNoteDifferenceValues(signature);
        tableSignature = signature;
    }
    const double q = GrooveTableLookup::normalisePositionInBar(event.positionInBar,
                                                               signature.quarterNotesPerBar);
    const auto key = GrooveTableLookup::floorKey(*table, q);
    const double difference = key != table->end() ? key->second : 0.0;

    double shift = static_cast<double>(state.timing->load()) * difference;

    const double r = static_cast<double>(state.randomness->load()) * randomnessScale;
    if (r > 0.0)
        shift += 2.0 * r * RandomDraw::unitInterval(generator) - r;

    return event.ppqPosition + shift;
}
