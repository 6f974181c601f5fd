/*
 * Turns one event of a block into a MidiMessageAndTime: its quarter-note position is the host's
 * block position plus its sample offset at the State's tempo, and from that come the bar it falls
 * in and its place in that bar.
 */
#include "processor/MidiMessageAndTimeFactory.h"

#include "processor/State.h"

#include <algorithm>
#include <cmath>

MidiMessageAndTime MidiMessageAndTimeFactory::createMidiMessageAndTime(
    const juce::AudioPlayHead::PositionInfo& position, const juce::MidiMessage& message) const
{
    const double base = position.getPpqPosition().orFallback(0.0);
    // Example: at 120 bpm and 48000 Hz, an event at sample 24000 lies 2 × 24000 / 48000 = 1
    // quarter note past the block's start.
    const double ppqPosition =
        base + ((state.bpm / 60.0) * message.getTimeStamp()) / state.sampleRate;

    // std::round rounds halves away from zero.
    const auto lastBarStart = position.getPpqPositionOfLastBarStart();
    const double lastBar = lastBarStart ? std::round(*lastBarStart) : 0.0;

    // At most one bar line can fall inside a block.
    const double barLength = state.timeSignature.quarterNotesPerBar;
    const double barStartPpq = (lastBar + barLength <= ppqPosition) ? lastBar + barLength : lastBar;

    MidiMessageAndTime record;
    record.message = message;
    record.ppqPosition = ppqPosition;
    record.barStartPpq = barStartPpq;
    record.timeSignature = {state.timeSignature.numerator, state.timeSignature.denominator};
    record.positionInBar = std::max(0.0, ppqPosition - barStartPpq);
    return record;
}
