/*
 * Checks that the factory turns a host position and a timestamped MIDI message into a record
 * holding the message's quarter-note position, the start of its bar and its offset within that
 * bar, with the time signature and message carried through. Each case sets the shared state's time
 * signature, then calls createMidiMessageAndTime with a position built by positionAt.
 */
#include "processor/MidiMessageAndTimeFactory.h"
#include "helpers/MidiBuilder.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Builds a play-head position in which each value is set only when given, so cases can model hosts
// that report no position or no bar start.
juce::AudioPlayHead::PositionInfo positionAt(std::optional<double> ppq,
                                             std::optional<double> lastBar)
{
    juce::AudioPlayHead::PositionInfo position;
    if (ppq)
        position.setPpqPosition(*ppq);
    if (lastBar)
        position.setPpqPositionOfLastBarStart(*lastBar);
    return position;
}
} // namespace

TEST(MidiMessageAndTimeFactory, PositionsBarStartsAndPositionsInBar)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    auto& state = processor.getState();
    state.bpm = 120.0;
    state.sampleRate = 48000.0;
    const MidiMessageAndTimeFactory factory(state);

    // At 120 bpm and 48 kHz one sample is 1/24000 of a quarter note: 480 samples add 0.02 to 8.0,
    // 48 samples move 7.999 to 8.001, past the bar line at 8.0, and 2400 samples with no position
    // give 0.1 counted from zero.
    const struct
    {
        const char* name;
        std::optional<double> ppq, lastBar;
        int sample;
        TimeSignature signature;
        double expectedPpq, expectedBarStart, expectedInBar;
    } cases[] = {
        {"offset in block", 8.0, 8.0, 480, {4, 4, 4.0}, 8.02, 8.0, 0.02},
        // the bar line at 8.0 falls inside the block
        {"bar line in block", 7.999, 4.0, 48, {4, 4, 4.0}, 8.001, 8.0, 0.001},
        {"last bar rounded", 8.001, 7.9999999, 0, {4, 4, 4.0}, 8.001, 8.0, 0.001},
        {"no last bar", 9.0, std::nullopt, 0, {4, 4, 4.0}, 9.0, 4.0, 5.0},
        {"no position at all", std::nullopt, std::nullopt, 2400, {4, 4, 4.0}, 0.1, 0.0, 0.1},
        {"6/8 bar", 4.5, 3.0, 0, {6, 8, 3.0}, 4.5, 3.0, 1.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.timeSignature = c.signature;
        const auto message = MidiBuilder::noteOn(60, 100).withTimeStamp(c.sample);
        const auto record = factory.createMidiMessageAndTime(positionAt(c.ppq, c.lastBar), message);
        EXPECT_NEAR(record.ppqPosition, c.expectedPpq, 1e-9);
        EXPECT_NEAR(record.barStartPpq, c.expectedBarStart, 1e-9);
        EXPECT_NEAR(record.positionInBar, c.expectedInBar, 1e-9);
        EXPECT_EQ(record.timeSignature.numerator, c.signature.numerator);
        EXPECT_EQ(record.timeSignature.denominator, c.signature.denominator);
        EXPECT_EQ(record.message.getTimeStamp(), c.sample);
        EXPECT_EQ(record.message.getVelocity(), 100);
    }
}

TEST(MidiMessageAndTimeFactory, PositionInBarIsNeverNegative)
{
    audio_plugin::AudioPluginAudioProcessor processor;
    const MidiMessageAndTimeFactory factory(processor.getState());
    // A host whose last bar start lies after the position.
    const auto record =
        factory.createMidiMessageAndTime(positionAt(3.0, 4.0), MidiBuilder::noteOn(60, 1));
    // The bar start is kept as the host reported it, while the offset is held at zero rather than
    // going to -1.
    EXPECT_EQ(record.barStartPpq, 4.0);
    EXPECT_EQ(record.positionInBar, 0.0);
}
