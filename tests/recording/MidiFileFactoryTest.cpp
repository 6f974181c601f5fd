/*
 * Checks how MidiFileFactory turns notes and the State's other events into a MIDI file: exact
 * bytes for small takes, velocities, notes ending before they start, where controllers land and
 * when a repeat is dropped, order within one tick, rounding to ticks, and parsing by python3-mido.
 * The fixture builds the factory over the same State it exposes, so tests set state.events before
 * calling createMidiFile. Results are compared either as whole file bytes or as the (tick, raw
 * bytes) list trackOf takes from track 0, where index 0 is the track-name event.
 */
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/TakeBuilder.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
class MidiFileFactoryTest : public ::testing::Test
{
protected:
    std::vector<juce::uint8> fileBytes(const std::vector<NoteInfo>& notes)
    {
        return bytesOf(factory.createMidiFile(notes));
    }

    audio_plugin::AudioPluginAudioProcessor processor;
    State& state = processor.getState();
    MidiFileFactory factory{state};
};

// Duration is end - start and the end is stored as given, so an end before the start yields a
// negative duration, which later tests rely on.
NoteInfo note(double start, int number, double end, int velocity = 100)
{
    return {start, number, end - start, velocity, end};
}

// Format 0, one track, division 0x03C0 = 960 ticks per quarter note; only the low two bytes of the
// MTrk length are filled, so trackLength must stay under 65536.
std::vector<juce::uint8> header(int trackLength)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            0,
            0,
            1,
            0x03,
            0xC0,
            'M',
            'T',
            'r',
            'k',
            0,
            0,
            (juce::uint8)(trackLength >> 8),
            (juce::uint8)trackLength};
}

std::vector<juce::uint8> concat(std::initializer_list<std::vector<juce::uint8>> parts)
{
    std::vector<juce::uint8> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Delta 0, meta type 0x03 with a 6-byte text; every expected track begins with it and ends with
// the end-of-track meta event below.
const std::vector<juce::uint8> trackName{0x00, 0xFF, 0x03, 0x06, 'M', 'e', 'l', 'o', 'd', 'y'};
const std::vector<juce::uint8> endOfTrack{0x00, 0xFF, 0x2F, 0x00};

struct TimedMessage
{
    double tick;
    std::vector<juce::uint8> bytes;
};

// Timestamps read here are in ticks, which is why tests compare them with multiples of 960.
std::vector<TimedMessage> trackOf(const juce::MidiFile& file)
{
    std::vector<TimedMessage> events;
    const auto* track = file.getTrack(0);
    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto& m = track->getEventPointer(i)->message;
        events.push_back({m.getTimeStamp(), {m.getRawData(), m.getRawData() + m.getRawDataSize()}});
    }
    return events;
}
// Writes the file and runs a python3-mido script on it (the file's path is
// its argument); returns what the script printed.
juce::String readWithMido(const juce::MidiFile& midi, const juce::String& script)
{
    // The inner scope closes the stream before python starts, so the whole file is on disk when
    // the script reads it; the file is deleted after the output is collected.
    const auto file = juce::File::createTempFile(".mid");
    {
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(stream.openedOk());
        midi.writeTo(stream, 0);
    }
    juce::ChildProcess python;
    EXPECT_TRUE(
        python.start(juce::StringArray{"/usr/bin/python3", "-c", script, file.getFullPathName()}));
    const auto output = python.readAllProcessOutput();
    EXPECT_EQ(python.getExitCode(), 0u) << output;
    file.deleteFile();
    return output;
}
} // namespace

TEST_F(MidiFileFactoryTest, OneNoteTakeBytes)
{
    const auto bytes = fileBytes({note(1.0, 60, 1.5, 100)});
    // Start 1.0 quarter = 960 ticks, written as the variable-length 0x87 0x40 (7 * 128 + 64); the
    // half-quarter length gives 480 = 0x83 0x60 (3 * 128 + 96). Track length: 10 + 5 + 5 + 4 = 24
    // bytes.
    const auto expected = concat({header(24),
                                  trackName,
                                  {0x87, 0x40, 0x90, 60, 100}, // delta 960
                                  {0x83, 0x60, 0x80, 60, 0},   // delta 480
                                  endOfTrack});
    EXPECT_EQ(bytes, expected);
}

TEST_F(MidiFileFactoryTest, VelocitiesAreWrittenAsTheTakeHoldsThem)
{
    // Each velocity, including both sides of the midpoint, must reach the note-on's third byte
    // unchanged.
    for (const int velocity : {1, 64, 65, 100, 127})
    {
        const auto track = trackOf(factory.createMidiFile({note(0.0, 60, 1.0, velocity)}));
        ASSERT_EQ(track.size(), 3u);
        EXPECT_EQ(track[1].bytes, (std::vector<juce::uint8>{0x90, 60, (juce::uint8)velocity}));
    }
}

TEST_F(MidiFileFactoryTest, ANoteThatEndsBeforeItStartsIsNeverStuck)
{
    // With start 2.0 and an end of 1.0 or 2.0, the note-off must still follow the note-on and sit
    // at the start tick, 2.0 * 960 = 1920.
    for (const double end : {1.0, 2.0})
    {
        const auto track = trackOf(factory.createMidiFile({note(2.0, 60, end)}));
        ASSERT_EQ(track.size(), 3u);
        EXPECT_EQ(track[1].bytes[0], 0x90);
        EXPECT_EQ(track[2].bytes[0], 0x80);
        EXPECT_EQ(track[2].tick, 1920.0);
    }
}

TEST_F(MidiFileFactoryTest, EveryOtherEventOnceAtItsOwnPosition)
{
    // Positions become ticks at 960 per quarter note: 0.5 -> 480, 2.0 -> 1920, 3.0 -> 2880, 3.5 ->
    // 3360, while -1.0 is placed at tick 0.
    state.events = {takeEvent(MidiBuilder::cc(1, 1), -1.0),   // before the first bar: at its start
                    takeEvent(MidiBuilder::cc(1, 2), 0.5),    // inside the first note
                    takeEvent(MidiBuilder::cc(1, 2), 0.75),   // the value it holds: adds nothing
                    takeEvent(MidiBuilder::cc(1, 3), 2.0),    // on the second start after a gap
                    takeEvent(MidiBuilder::cc(1, 3, 2), 2.0), // the same value on another channel
                    takeEvent(MidiBuilder::cc(1, 4), 3.0),    // exactly at the last end
                    takeEvent(MidiBuilder::cc(1, 5), 3.5)};   // after the last end
    const auto track = trackOf(factory.createMidiFile({note(0.0, 60, 1.0), note(2.0, 62, 3.0)}));

    // Keeps control changes on any channel: status 0xB0 to 0xBF.
    std::vector<std::pair<double, std::vector<juce::uint8>>> controllers;
    for (const auto& event : track)
        if ((event.bytes[0] & 0xF0) == 0xB0)
            controllers.push_back({event.tick, event.bytes});
    const std::vector<std::pair<double, std::vector<juce::uint8>>> expected{
        {0.0, {0xB0, 1, 1}},    {480.0, {0xB0, 1, 2}},  {1920.0, {0xB0, 1, 3}},
        {1920.0, {0xB1, 1, 3}}, {2880.0, {0xB0, 1, 4}}, {3360.0, {0xB0, 1, 5}}};
    EXPECT_EQ(controllers, expected);
}

// At one tick: a note ending, then the controllers and program changes, then
// the notes starting; notes keep the channel they were played on.
TEST_F(MidiFileFactoryTest, OrderAtOneTickAndChannels)
{
    // Channel 10 appears as 9 in the status byte's low nibble (0x89, 0xC9, 0xB9, 0x99). The notes
    // are passed in reverse order, so the expected order cannot come from the input order.
    state.events = {takeEvent(juce::MidiMessage::programChange(10, 5), 1.0),
                    takeEvent(MidiBuilder::cc(64, 0, 10), 1.0)};
    auto first = note(0.0, 36, 1.0);
    auto second = note(1.0, 36, 2.0);
    first.channel = second.channel = 10;
    const auto track = trackOf(factory.createMidiFile({second, first}));
    std::vector<std::vector<juce::uint8>> atOne;
    for (const auto& event : track)
        if (event.tick == 960.0)
            atOne.push_back(event.bytes);
    const std::vector<std::vector<juce::uint8>> expected{
        {0x89, 36, 0}, {0xC9, 5}, {0xB9, 64, 0}, {0x99, 36, 100}};
    EXPECT_EQ(atOne, expected);
}

// Three notes give the name event plus six note events; index 1 must be the earliest note (60) and
// index 5 the on of the latest (64, tick 1920).
TEST_F(MidiFileFactoryTest, UnsortedNotesAreAllWrittenInTimeOrder)
{
    const auto track = trackOf(
        factory.createMidiFile({note(2.0, 64, 2.5), note(0.0, 60, 0.5), note(1.0, 62, 1.5)}));
    ASSERT_EQ(track.size(), 7u);
    for (size_t i = 1; i < track.size(); ++i)
        EXPECT_LE(track[i - 1].tick, track[i].tick);
    EXPECT_EQ(track[1].bytes[1], 60);
    EXPECT_EQ(track[5].bytes[1], 64);
}

// Positions round to the nearest tick, and the order at one tick is that of
// the ticks the file holds: a note ending just after a tick comes before one
// starting just before it.
TEST_F(MidiFileFactoryTest, PositionsRoundToTheNearestTickBeforeOrdering)
{
    // After the first event the note-on and note-off status bytes are left out (running status):
    // 1152 - 960 = 192 is 0x81 0x40 followed by just 62 100. Track length: 10 + 5 + 4 + 5 + 3 + 4
    // = 31.
    const auto file = factory.createMidiFile({note(1.0003, 60, 1.5007), note(1.2, 62, 1.50002)});
    const auto bytes = bytesOf(file);
    const auto expected = concat({header(31),
                                  trackName,
                                  {0x87, 0x40, 0x90, 60, 100}, // 960.288 -> 960
                                  {0x81, 0x40, 62, 100},       // 1152
                                  {0x82, 0x20, 0x80, 62, 0},   // 1440.0192 -> 1440
                                  {0x01, 60, 0},               // 1440.672 -> 1441
                                  endOfTrack});
    EXPECT_EQ(bytes, expected);

    // 1.0003 * 960 = 960.288 and 0.99995 * 960 = 959.952 both round to 960; the note-off still
    // comes first although its unrounded time is later.
    const auto reversed = factory.createMidiFile({note(0.5, 60, 1.0003), note(0.99995, 62, 1.5)});
    juce::StringArray atTick960;
    for (const auto* holder : *reversed.getTrack(0))
        if (holder->message.getTimeStamp() == 960.0)
            atTick960.add(holder->message.getDescription());
    ASSERT_EQ(atTick960.size(), 2u);
    EXPECT_TRUE(atTick960[0].startsWith("Note off")) << atTick960[0];
    EXPECT_TRUE(atTick960[1].startsWith("Note on")) << atTick960[1];
}

// An independent reader (Debian's python3-mido) must parse what we write.
TEST_F(MidiFileFactoryTest, IndependentReaderParsesTheFile)
{
    const juce::uint8 sysex[] = {0xF0, 0x7D, 0x01, 0x02, 0xF7};
    state.events = {takeEvent(MidiBuilder::cc(11, 90), 0.25),
                    takeEvent(juce::MidiMessage(sysex, 5), 1.0),
                    takeEvent(juce::MidiMessage::pitchWheel(1, 10000), 1.5)};
    const auto script = juce::String(R"(
import mido, sys
f = mido.MidiFile(sys.argv[1])
print(f.type, f.ticks_per_beat, len(f.tracks))
t = 0
for m in f.tracks[0]:
    t += m.time
    if m.type in ('note_on', 'note_off'):
        print(t, m.type, m.note, m.velocity)
    elif m.type == 'track_name':
        print(t, 'name', m.name)
    else:
        print(t, m.type)
)");
    // Ticks are quarter notes times 960: the controller at 0.25 lands at 240 and the pitch wheel
    // at 1.5 shares tick 1440 with note 42's start, ahead of it. Note 38 ends at 0.9, before its
    // 1.0 start.
    const auto output =
        readWithMido(factory.createMidiFile(
                         {note(0.0, 36, 0.5, 127), note(1.0, 38, 0.9), note(1.5, 42, 2.0, 64)}),
                     script);
    // The reversed second note closes right after it opens; every other
    // event is written once, before the notes that start with it.
    const auto expected = "0 960 1\n"
                          "0 name Melody\n"
                          "0 note_on 36 127\n"
                          "240 control_change\n"
                          "480 note_off 36 0\n"
                          "960 sysex\n"
                          "960 note_on 38 100\n"
                          "960 note_off 38 0\n"
                          "1440 pitchwheel\n"
                          "1440 note_on 42 64\n"
                          "1920 note_off 42 0\n"
                          "1920 end_of_track\n";
    EXPECT_EQ(output, expected);
}

// Clock, start, stop, active sensing and reset bytes pass through the plug-in
// while it plays; the take's file leaves them out (a track cannot hold them)
// and keeps its notes, controllers and sysex, as an independent reader sees.
TEST(MidiFileFactorySystemBytes, TakeWithSystemBytesParsesAndKeepsItsNotes)
{
    // Eight blocks, each half a quarter note later, each with one note, the six one-byte system
    // messages between its on and off, and a controller in block 3.
    ProcessorHarness harness;
    harness.playHead.playing(true);
    const juce::uint8 systemBytes[] = {0xF8, 0xFA, 0xFC, 0xFE, 0xFF, 0xF6};
    for (int block = 0; block < 8; ++block)
    {
        harness.playHead.ppq(block * 0.5);
        MidiBuilder midi;
        midi.add(MidiBuilder::noteOn(36 + block, 90), 10)
            .add(MidiBuilder::noteOff(36 + block), 300);
        for (int i = 0; i < (int)sizeof(systemBytes); ++i)
            midi.add(juce::MidiMessage(systemBytes[i], 0.0), 20 + i * 40);
        if (block == 3)
            midi.add(MidiBuilder::cc(7, 100), 50);
        harness.run(midi.buffer);
    }
    harness.playHead.playing(false);
    harness.run({});
    ASSERT_TRUE(harness.settle());
    auto& state = harness.processor.getState();
    ASSERT_EQ(state.notes.size(), 8u);

    const auto script = juce::String(R"(
import mido, sys, collections
f = mido.MidiFile(sys.argv[1])
c = collections.Counter(m.type for m in f.tracks[0])
print(c['note_on'], c['note_off'], sorted(c))
)");
    const auto output = readWithMido(MidiFileFactory(state).createMidiFile(state.notes), script);
    // This test sends no tempo or time-signature messages, so the set_tempo and time_signature
    // entries come from the processor's recorded take; no clock, start, stop, active sensing,
    // reset or tune request type appears.
    EXPECT_EQ(output, "8 8 ['control_change', 'end_of_track', 'note_off', 'note_on', "
                      "'set_tempo', 'time_signature', 'track_name']\n");

    // Each of the six one-byte system messages must be rejected one by one, while an ordinary
    // controller is accepted.
    for (const auto byte : systemBytes)
        EXPECT_FALSE(MidiFileFactory::canLiveInATrack(juce::MidiMessage(byte, 0.0))) << (int)byte;
    EXPECT_TRUE(MidiFileFactory::canLiveInATrack(MidiBuilder::cc(7, 1)));
}
