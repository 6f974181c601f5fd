/*
 * Exercises the tracker that follows which notes are held across blocks and which note-ons arrived
 * in the current block, and that records the position where the recording began. The fixture keeps
 * one tracker per test, so state carries from one getRecordingState call to the next in call
 * order.
 */
#include "processor/RecordingStateProcessor.h"
#include "helpers/MidiBuilder.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Reduces records to their note numbers so held and block lists compare as plain vectors, with
// duplicates kept in order.
std::vector<int> numbersOf(const std::vector<MidiMessageAndTime>& records)
{
    std::vector<int> numbers;
    for (const auto& record : records)
        numbers.push_back(record.message.getNoteNumber());
    return numbers;
}

juce::AudioPlayHead::PositionInfo at(double ppq)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setPpqPosition(ppq);
    return position;
}
} // namespace

class RecordingStateProcessorTest : public ::testing::Test
{
protected:
    audio_plugin::AudioPluginAudioProcessor processor;
    // Declared after the processor so that the processor, and the state it hands out, exist before
    // the tracker is built from them.
    RecordingStateProcessor tracker{processor.getState()};
};

TEST_F(RecordingStateProcessorTest, TracksHeldNotesAndTheBlocksNoteOns)
{
    MidiBuilder block1;
    block1.add(MidiBuilder::noteOn(60, 100), 0)
        .add(MidiBuilder::noteOn(60, 90), 10)
        .add(MidiBuilder::noteOn(64, 80), 20);
    const auto rs = tracker.getRecordingState(at(2.0), block1.buffer);
    EXPECT_EQ(rs.recordingStartPpq, 2.0);
    EXPECT_EQ(numbersOf(rs.blockNoteOns), (std::vector<int>{60, 60, 64}));
    // Both note-ons of 60 stay held as separate entries, so one note number can appear twice.
    EXPECT_EQ(numbersOf(rs.heldNotes), (std::vector<int>{60, 60, 64}));

    // A note-off on another channel removes every held entry of its number.
    MidiBuilder block2;
    block2.add(MidiBuilder::noteOff(60, 2), 0);
    const auto rs2 = tracker.getRecordingState(at(3.0), block2.buffer);
    EXPECT_EQ(rs2.recordingStartPpq, 2.0); // set once, never reset
    EXPECT_TRUE(rs2.blockNoteOns.empty());
    EXPECT_EQ(numbersOf(rs2.heldNotes), (std::vector<int>{64}));

    // A note-on of velocity 0 is a note-off.
    MidiBuilder block3;
    block3.add(MidiBuilder::noteOn(64, 0), 0);
    const auto rs3 = tracker.getRecordingState(at(4.0), block3.buffer);
    EXPECT_TRUE(rs3.blockNoteOns.empty());
    EXPECT_TRUE(rs3.heldNotes.empty());
}

TEST_F(RecordingStateProcessorTest, NoPositionStartsTheRecordingAtZero)
{
    MidiBuilder block;
    block.add(MidiBuilder::cc(1, 10), 0);
    const auto rs = tracker.getRecordingState({}, block.buffer);
    EXPECT_EQ(rs.recordingStartPpq, 0.0);
}

TEST_F(RecordingStateProcessorTest, ClearForgetsHeldNotes)
{
    MidiBuilder block;
    block.add(MidiBuilder::noteOn(60, 100), 0);
    tracker.getRecordingState(at(0.0), block.buffer);
    tracker.clearNotes();
    // An empty buffer still returns the held list, which clearNotes has emptied.
    const auto rs = tracker.getRecordingState(at(1.0), juce::MidiBuffer());
    EXPECT_TRUE(rs.heldNotes.empty());
}
