/*
 * Computes a recorded note event's humanized position in quarter notes. The event's place in the
 * bar selects a step: from the learned groove's meter for the run's signature when there is one,
 * otherwise from the built-in table for that signature. The step is scaled by the Timing knob, and
 * a random offset scaled by Randomness is added. The table choice is cached between calls and
 * refreshed only when the signature or groove changes.
 */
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
                                                        const TimeSignature& signature,
                                                        const Groove* groove)
{
    // The run's time signature, not the event's. The choice is kept while the
    // signature and groove stay: a take asks once per note event.
    if (table == nullptr || !(tableSignature == signature) || tableGroove != groove)
    {
        // The table and learned meter are fetched here only, so both pointers stay valid as long
        // as the signature and groove objects they came from.
        table = &TimingShiftEvents::getQuarterNoteDifferenceValues(signature);
        learned =
            groove != nullptr ? groove->find(signature.numerator, signature.denominator) : nullptr;
        tableSignature = signature;
        tableGroove = groove;
    }
    // In 4/4, a position of 3.99 becomes 4.005625 and wraps to 0.005625, so a note played just
    // before the bar line reads the bar's first step.
    const double q = GrooveTableLookup::normalisePositionInBar(event.positionInBar,
                                                               signature.quarterNotesPerBar);
    double difference = 0.0;
    if (learned != nullptr)
    {
        difference = Groove::floorStep(*learned, q).timing;
    }
    else
    {
        const auto key = GrooveTableLookup::floorKey(*table, q);
        // floorKey returns end() when q lies below every key; the event then gets no table shift.
        difference = key != table->end() ? key->second : 0.0;
    }

    double shift = static_cast<double>(state.timing->load()) * difference;

    const double r = static_cast<double>(state.randomness->load()) * randomnessScale;
    // 2r·u − r maps a unit draw u onto −r..r. Randomness 2 gives r = 0.025 quarter notes.
    if (r > 0.0)
        shift += 2.0 * r * RandomDraw::unitInterval(generator) - r;

    // Not clamped here; a shift can move the event before 0 or past the take.
    return event.ppqPosition + shift;
}
