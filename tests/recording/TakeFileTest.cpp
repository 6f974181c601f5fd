// What the dragged-out file holds, for takes played through the processor as
// a host would play them: every event once, on its channel, at its position,
// with the run's tempo and time signature.
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"
#include "recording/MidiFileFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// One host block: where the transport is and what arrives at its start.
struct Block
{
    double ppq;
    std::vector<juce::MidiMessage> events;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
};

struct TakeCase
{
    const char* name;
    HumanizingTypes::Names type;
    std::vector<Block> blocks;
    double origin; // the bar of the first note, where the file starts
    // Tempo and meter the file must hold: tick, bpm or numerator/denominator.
    std::vector<std::pair<double, double>> tempos;
    std::vector<std::pair<double, std::pair<int, int>>> meters;
};

const juce::uint8 sysexBytes[] = {0xF0, 0x7D, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF7};

std::vector<juce::MidiMessage> chord(int channel, std::initializer_list<int> keys, bool on)
{
    std::vector<juce::MidiMessage> messages;
    for (const int key : keys)
        messages.push_back(on ? MidiBuilder::noteOn(key, 90, channel)
                              : MidiBuilder::noteOff(key, channel));
    return messages;
}

template <typename... Lists> std::vector<juce::MidiMessage> join(Lists... lists)
{
    std::vector<juce::MidiMessage> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

std::vector<TakeCase> cases()
{
    const auto pedal = [](int value) { return MidiBuilder::cc(64, value, 2); };
    std::vector<TakeCase> all;

    // Two bars of pad chords on channel 2, the pedal down and up in each, a
    // program change and the volume in the bar before the first chord, and a
    // controller after the last note.
    TakeCase pad{"PadChordsWithPedal", HumanizingTypes::Pad, {}, 4.0,
                 {{0.0, 120.0}},       {{0.0, {4, 4}}}};
    pad.blocks.push_back(
        {0.0, {juce::MidiMessage::programChange(2, 48), MidiBuilder::cc(7, 100, 2)}});
    for (int bar = 1; bar <= 2; ++bar)
    {
        const double start = 4.0 * bar;
        pad.blocks.push_back(
            {start, join(chord(2, {48, 52, 55, 59}, true), std::vector{pedal(127)})});
        pad.blocks.push_back({start + 1.0, {}});
        pad.blocks.push_back(
            {start + 3.0, join(std::vector{pedal(0)}, chord(2, {48, 52, 55, 59}, false))});
    }
    pad.blocks.push_back({13.0, {MidiBuilder::cc(1, 20, 2)}});
    all.push_back(pad);

    // A drum groove on channel 10 with a sysex and pitch bend in between.
    TakeCase drums{"DrumsStayOnChannelTen", HumanizingTypes::Drums, {}, 0.0,
                   {{0.0, 120.0}},          {{0.0, {4, 4}}}};
    for (int beat = 0; beat < 8; ++beat)
    {
        Block block{(double)beat,
                    {MidiBuilder::noteOn(beat % 2 == 0 ? 36 : 38, 100, 10),
                     MidiBuilder::noteOn(42, 80, 10)}};
        if (beat == 3)
            block.events.push_back(juce::MidiMessage(sysexBytes, (int)sizeof(sysexBytes)));
        if (beat == 5)
            block.events.push_back(juce::MidiMessage::pitchWheel(10, 9000));
        drums.blocks.push_back(block);
        drums.blocks.push_back({beat + 0.5, join(chord(10, {beat % 2 == 0 ? 36 : 38, 42}, false))});
    }
    all.push_back(drums);

    // A bass line whose tempo changes in bar 2 and whose meter turns to 3/4
    // in bar 3.
    TakeCase bass{"BassWithTempoAndMeterChanges",
                  HumanizingTypes::Bass,
                  {},
                  0.0,
                  {{0.0, 120.0}, {4.0 * 960, 90.0}},
                  {{0.0, {4, 4}}, {8.0 * 960, {3, 4}}}};
    for (int beat = 0; beat < 14; ++beat)
    {
        Block on{(double)beat, {MidiBuilder::noteOn(40 + beat % 5, 100, 3)}};
        Block off{beat + 0.75, {MidiBuilder::noteOff(40 + beat % 5, 3)}};
        if (beat >= 4)
            on.bpm = off.bpm = 90.0;
        if (beat >= 8)
        {
            on.numerator = off.numerator = 3;
        }
        bass.blocks.push_back(on);
        bass.blocks.push_back(off);
    }
    all.push_back(bass);
    return all;
}

struct FileEvent
{
    double tick;
    juce::MidiMessage message;
};

std::vector<FileEvent> eventsOf(const juce::MidiFile& file)
{
    std::vector<FileEvent> events;
    for (const auto* holder : *file.getTrack(0))
        events.push_back({holder->message.getTimeStamp(), holder->message});
    return events;
}

std::string bytesOf(const juce::MidiMessage& m)
{
    return {(const char*)m.getRawData(), (std::size_t)m.getRawDataSize()};
}

// Test names print the case's name, not its bytes.
void PrintTo(const TakeCase& take, std::ostream* out)
{
    *out << take.name;
}

class TakeFileTest : public ::testing::TestWithParam<TakeCase>
{
protected:
    // Plays the blocks as one transport run and returns the take's file.
    juce::MidiFile play(const std::vector<Block>& blocks, HumanizingTypes::Names type)
    {
        harness.setParameter("type", (float)type);
        harness.setParameter("timing", 0.0f); // positions stay where they were played
        for (const auto& block : blocks)
        {
            const double bar = 4.0 * block.numerator / block.denominator;
            harness.playHead.playing(true)
                .ppq(block.ppq)
                .bpm(block.bpm)
                .signature(block.numerator, block.denominator)
                .lastBarStart(std::floor(block.ppq / bar) * bar);
            MidiBuilder midi;
            for (const auto& m : block.events)
                midi.add(m, 0);
            harness.run(midi.buffer);
        }
        harness.playHead.playing(false);
        harness.run({});
        EXPECT_TRUE(harness.settle());
        auto& state = harness.processor.getState();
        return MidiFileFactory(state).createMidiFile(state.notes);
    }

    ProcessorHarness harness;
};

std::map<std::string, int> countsOf(const std::vector<FileEvent>& events,
                                    bool (*which)(const juce::MidiMessage&))
{
    std::map<std::string, int> counts;
    for (const auto& e : events)
        if (which(e.message))
            ++counts[bytesOf(e.message)];
    return counts;
}

bool isPlayedEvent(const juce::MidiMessage& m)
{
    return !m.isNoteOnOrOff() && !m.isMetaEvent() && !m.isControllerOfType(11);
}
} // namespace

TEST_P(TakeFileTest, HoldsEveryEventOnceOnItsChannelWithTempoAndMeter)
{
    const auto& take = GetParam();
    const auto events = eventsOf(play(take.blocks, take.type));

    // Every played event other than notes, once, at its own position (those
    // before the take's first bar at its start).
    std::map<std::string, std::vector<double>> expected;
    std::set<int> noteChannels;
    int notesIn = 0;
    for (const auto& block : take.blocks)
        for (const auto& m : block.events)
        {
            if (m.isNoteOn())
            {
                ++notesIn;
                noteChannels.insert(m.getChannel());
            }
            else if (!m.isNoteOff())
                expected[bytesOf(m)].push_back(std::max(0.0, block.ppq - take.origin) * 960.0);
        }
    std::map<std::string, std::vector<double>> written;
    for (const auto& e : events)
        if (isPlayedEvent(e.message))
            written[bytesOf(e.message)].push_back(e.tick);
    EXPECT_EQ(written, expected);

    // Notes: all of them, on the channel they were played on.
    int notesOut = 0;
    for (const auto& e : events)
        if (e.message.isNoteOn())
        {
            ++notesOut;
            EXPECT_EQ(noteChannels.count(e.message.getChannel()), 1u) << e.tick;
        }
    EXPECT_EQ(notesOut, notesIn);

    // The expression (Bass, Pad) goes on the notes' channel (channel 1 before
    // any note has sounded), and never sets a value its channel already holds.
    bool noteSounded = false;
    std::map<int, int> expression;
    for (const auto& e : events)
        if (e.message.isNoteOn())
            noteSounded = true;
        else if (e.message.isControllerOfType(11))
        {
            if (noteSounded)
                EXPECT_EQ(noteChannels.count(e.message.getChannel()), 1u) << e.tick;
            auto [held, fresh] = expression.try_emplace(e.message.getChannel(), -1);
            EXPECT_NE(held->second, e.message.getControllerValue()) << e.tick;
            held->second = e.message.getControllerValue();
        }
    EXPECT_EQ(expression.empty(), take.type == HumanizingTypes::Drums);

    std::vector<std::pair<double, double>> tempos;
    std::vector<std::pair<double, std::pair<int, int>>> meters;
    for (const auto& e : events)
    {
        if (e.message.isTempoMetaEvent())
            tempos.push_back(
                {e.tick, std::round(60.0 / e.message.getTempoSecondsPerQuarterNote())});
        int numerator = 0, denominator = 0;
        if (e.message.isTimeSignatureMetaEvent())
        {
            e.message.getTimeSignatureInfo(numerator, denominator);
            meters.push_back({e.tick, {numerator, denominator}});
        }
    }
    EXPECT_EQ(tempos, take.tempos);
    EXPECT_EQ(meters, take.meters);

    // No exact copies: the same bytes at the same tick.
    std::set<std::pair<double, std::string>> seen;
    for (const auto& e : events)
        EXPECT_TRUE(seen.insert({e.tick, bytesOf(e.message)}).second) << e.tick;
}

TEST_P(TakeFileTest, IndependentReadersReadEveryNote)
{
    const auto& take = GetParam();
    const auto file = juce::File::createTempFile(".mid");
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        play(take.blocks, take.type).writeTo(stream, 0);
    }
    int notesIn = 0;
    for (const auto& block : take.blocks)
        for (const auto& m : block.events)
            notesIn += m.isNoteOn() ? 1 : 0;

    const std::pair<const char*, juce::String> readers[] = {
        {"/usr/bin/python3",
         "import mido,sys\nf=mido.MidiFile(sys.argv[1])\n"
         "print(sum(1 for m in f.tracks[0] if m.type=='note_on' and m.velocity>0))"},
        {"/usr/bin/perl",
         "use MIDI; my $o=MIDI::Opus->new({from_file=>$ARGV[0]}); my $n=0;"
         "for my $e (@{($o->tracks)[0]->events_r}) { $n++ if $e->[0] eq 'note_on' && $e->[4] > 0 }"
         "print \"$n\\n\";"}};
    for (const auto& [program, script] : readers)
    {
        juce::ChildProcess reader;
        const auto flag = juce::String(program).endsWith("perl") ? "-e" : "-c";
        ASSERT_TRUE(reader.start(juce::StringArray{program, flag, script, file.getFullPathName()}));
        EXPECT_EQ(reader.readAllProcessOutput().trim(), juce::String(notesIn)) << program;
    }
    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeFileTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run records its own tempo and meter from its start, not the
// previous run's.
TEST(TakeFileRuns, EachRunStartsWithItsOwnTempoAndMeter)
{
    ProcessorHarness harness;
    const auto run = [&](double bpm, int numerator)
    {
        harness.playHead.playing(true).ppq(0.0).lastBarStart(0.0).bpm(bpm).signature(numerator, 4);
        harness.run(MidiBuilder().add(MidiBuilder::noteOn(60, 100), 0).buffer);
        harness.playHead.ppq(1.0);
        harness.run(MidiBuilder().add(MidiBuilder::noteOff(60), 0).buffer);
        harness.playHead.playing(false);
        harness.run({});
        EXPECT_TRUE(harness.settle());
    };
    run(100.0, 4);
    run(140.0, 3);
    auto& state = harness.processor.getState();
    int tempos = 0, meters = 0;
    const auto file = MidiFileFactory(state).createMidiFile(state.notes);
    for (const auto* holder : *file.getTrack(0))
    {
        const auto& m = holder->message;
        int numerator = 0, denominator = 0;
        if (m.isTempoMetaEvent())
        {
            ++tempos;
            EXPECT_NEAR(60.0 / m.getTempoSecondsPerQuarterNote(), 140.0, 0.01);
        }
        if (m.isTimeSignatureMetaEvent())
        {
            ++meters;
            m.getTimeSignatureInfo(numerator, denominator);
            EXPECT_EQ(numerator, 3);
        }
    }
    EXPECT_EQ(tempos, 1);
    EXPECT_EQ(meters, 1);
}
