#include "processor/HostPosition.h"
#include "helpers/MessagePump.h"
#include "helpers/MidiBuilder.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

// Where a block really is: exact figures of a steady song from ppq 0.
struct ExactPosition
{
    int block;
    double ppq;
    double barStart;
    double bpm;
    int numerator;
    int denominator;
    double quarterNotesPerBlock;
};

// How a host tells the exact position: nothing at all, or what it reports.
using HostBehaviour = std::function<std::optional<PositionInfo>(const ExactPosition&)>;

PositionInfo exactly(const ExactPosition& at)
{
    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(at.bpm);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{at.numerator, at.denominator});
    info.setPpqPosition(at.ppq);
    info.setPpqPositionOfLastBarStart(at.barStart);
    return info;
}

double roundTo1920th(double ppq)
{
    return std::round(ppq * 1920.0) / 1920.0;
}

struct HostCase
{
    const char* name;
    HostBehaviour report;
    double ppqTolerance; // how far the take's positions may move with the host's rounding
};

const HostCase hostCases[] = {
    {"ExactPositions", [](const ExactPosition& at) { return exactly(at); }, 0.0},
    {"PpqRoundedTo1920th",
     [](const ExactPosition& at)
     {
         auto info = exactly(at);
         info.setPpqPosition(roundTo1920th(at.ppq));
         info.setPpqPositionOfLastBarStart(roundTo1920th(at.barStart));
         return info;
     },
     1.0 / 3840.0},
    // Ardour 7's VST3: four times the bar's number counted from 1, whatever the meter.
    {"BarStartFourTimesTheBarNumber",
     [](const ExactPosition& at)
     {
         auto info = exactly(at);
         const double barLength = at.numerator * 4.0 / at.denominator;
         info.setPpqPositionOfLastBarStart(4.0 * (std::floor(at.barStart / barLength + 0.5) + 1.0));
         return info;
     },
     0.0},
    {"BarStartOneBarAhead",
     [](const ExactPosition& at)
     {
         auto info = exactly(at);
         info.setPpqPositionOfLastBarStart(at.barStart + at.numerator * 4.0 / at.denominator);
         return info;
     },
     0.0},
    {"NoBarStart",
     [](const ExactPosition& at)
     {
         auto info = exactly(at);
         info.setPpqPositionOfLastBarStart({});
         return info;
     },
     0.0},
    // Ardour's LV2 at 64 and 128 frames: a position only in blocks where a beat begins.
    {"PositionOnlyOncePerBeat",
     [](const ExactPosition& at) -> std::optional<PositionInfo>
     {
         const double end = at.ppq + at.quarterNotesPerBlock;
         if (at.block == 0 || std::floor(end) != std::floor(at.ppq) || at.ppq == std::floor(at.ppq))
             return exactly(at);
         return std::nullopt;
     },
     1.0e-9},
    // jalv with JACK transport: a position when the transport starts, then none.
    {"PositionOnlyAtTheStart",
     [](const ExactPosition& at) -> std::optional<PositionInfo>
     {
         if (at.block == 0)
             return exactly(at);
         return std::nullopt;
     },
     1.0e-9},
};

void PrintTo(const HostCase& host, std::ostream* os)
{
    *os << host.name;
}

struct Meter
{
    int numerator;
    int denominator;
    double bpm;
};

const Meter meters[] = {{4, 4, 120.0}, {3, 4, 90.0}, {6, 8, 100.0}, {7, 4, 120.0}};

// What leaves the processor, live and as the take, for one run of a groove.
struct RunResult
{
    std::vector<std::pair<std::int64_t, std::vector<juce::uint8>>> live;
    std::vector<NoteInfo> notes;
};

// A groove of hits on every eighth note (velocity 90, held for a sixteenth),
// rolled through the processor block by block with the host reporting as told.
RunResult roll(const HostBehaviour& report, const Meter& meter, int type, int blockSize)
{
    ProcessorHarness harness({11, 12, 13, 14, 15}, 48000.0, blockSize);
    harness.setParameter("type", (float)type);
    harness.setParameter("randomness", 0.5f);
    harness.setParameter("timing", 2.0f);

    const double samplesPerQuarter = 48000.0 * 60.0 / meter.bpm;
    const double barLength = meter.numerator * 4.0 / meter.denominator;
    const double lengthInQuarters = 3.0 * barLength;
    const auto totalSamples = (std::int64_t)std::llround(lengthInQuarters * samplesPerQuarter);

    std::vector<std::pair<std::int64_t, juce::MidiMessage>> input;
    for (double q = 0.0; q < lengthInQuarters; q += 0.5)
    {
        const auto on = (std::int64_t)std::llround(q * samplesPerQuarter);
        const auto off = (std::int64_t)std::llround((q + 0.25) * samplesPerQuarter);
        input.emplace_back(on, MidiBuilder::noteOn(36 + (int)(q * 2) % 3, 90));
        input.emplace_back(off, MidiBuilder::noteOff(36 + (int)(q * 2) % 3));
    }
    std::stable_sort(input.begin(), input.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    RunResult result;
    size_t next = 0;
    const double quartersPerBlock = blockSize / samplesPerQuarter;
    for (int block = 0; (std::int64_t)block * blockSize < totalSamples + blockSize; ++block)
    {
        const std::int64_t start = (std::int64_t)block * blockSize;
        const double ppq = start / samplesPerQuarter;
        const ExactPosition at{block,
                               ppq,
                               std::floor(ppq / barLength + 1e-9) * barLength,
                               meter.bpm,
                               meter.numerator,
                               meter.denominator,
                               quartersPerBlock};
        harness.playHead.position = report(at);

        juce::MidiBuffer midi;
        for (; next < input.size() && input[next].first < start + blockSize; ++next)
            midi.addEvent(input[next].second, (int)(input[next].first - start));
        harness.runInPlace(midi);
        for (const auto metadata : midi)
            result.live.push_back({start + metadata.samplePosition,
                                   {metadata.data, metadata.data + metadata.numBytes}});
    }

    auto stopped = exactly({0, 0.0, 0.0, meter.bpm, meter.numerator, meter.denominator, 0.0});
    stopped.setIsPlaying(false);
    harness.playHead.position = stopped;
    harness.run({});
    EXPECT_TRUE(harness.settle());
    result.notes = harness.processor.getState().notes;
    return result;
}

class HostBehaviourTest : public ::testing::TestWithParam<std::tuple<HostCase, int, int>>
{
};

// Whatever the host gets wrong, the music comes out as with exact positions.
TEST_P(HostBehaviourTest, LiveOutputAndTakeEqualThoseOfExactPositions)
{
    const auto& [host, type, blockSize] = GetParam();
    for (const auto& meter : meters)
    {
        SCOPED_TRACE(testing::Message() << meter.numerator << "/" << meter.denominator);
        const auto expected = roll(hostCases[0].report, meter, type, blockSize);
        const auto actual = roll(host.report, meter, type, blockSize);

        ASSERT_FALSE(expected.notes.empty());
        ASSERT_EQ(actual.live.size(), expected.live.size());
        for (size_t i = 0; i < expected.live.size(); ++i)
        {
            ASSERT_EQ(actual.live[i].first, expected.live[i].first) << "event " << i;
            ASSERT_EQ(actual.live[i].second, expected.live[i].second)
                << "event " << i << " at sample " << expected.live[i].first;
        }
        ASSERT_EQ(actual.notes.size(), expected.notes.size());
        for (size_t i = 0; i < expected.notes.size(); ++i)
        {
            EXPECT_EQ(actual.notes[i].noteNumber, expected.notes[i].noteNumber);
            EXPECT_EQ(actual.notes[i].velocity, expected.notes[i].velocity);
            EXPECT_NEAR(actual.notes[i].startPosition, expected.notes[i].startPosition,
                        host.ppqTolerance);
            EXPECT_NEAR(actual.notes[i].endPosition, expected.notes[i].endPosition,
                        host.ppqTolerance);
        }
    }
}

std::string hostCaseName(const ::testing::TestParamInfo<HostBehaviourTest::ParamType>& info)
{
    static const char* const types[] = {"", "Drums", "Bass", "Pad"};
    const auto& [host, type, blockSize] = info.param;
    return std::string(host.name) + types[type] + std::to_string(blockSize);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostBehaviourTest,
                         ::testing::Combine(::testing::ValuesIn(hostCases),
                                            ::testing::Values(1, 2, 3),
                                            ::testing::Values(64, 1024)),
                         hostCaseName);

// The HostPosition unit on its own, block by block.
struct Located
{
    std::optional<double> ppq;
    std::optional<double> barStart;
};

Located locate(HostPosition& host, const std::optional<PositionInfo>& reported, int numSamples)
{
    juce::Optional<PositionInfo> in;
    if (reported)
        in = *reported;
    const auto out = host.locate(in, numSamples);
    if (!out)
        return {};
    Located located;
    if (const auto ppq = out->getPpqPosition())
        located.ppq = *ppq;
    if (const auto bar = out->getPpqPositionOfLastBarStart())
        located.barStart = *bar;
    return located;
}

PositionInfo playingAt(double ppq, std::optional<double> barStart, int numerator = 4,
                       int denominator = 4)
{
    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{numerator, denominator});
    info.setPpqPosition(ppq);
    if (barStart)
        info.setPpqPositionOfLastBarStart(*barStart);
    return info;
}

struct HostPositionFixture : ::testing::Test
{
    ProcessorHarness harness; // the State that HostPosition reads
    HostPosition host{harness.processor.getState()};
};

TEST_F(HostPositionFixture, ConsistentHostFiguresPassUntouched)
{
    // Figures a host may round: kept exactly, the engine rounds them itself.
    const std::pair<double, double> reports[] = {
        {0.0, 0.0}, {3.9999, 0.0}, {8.001, 7.9999999}, {8.5, 8.0}, {12.0, 12.0005}};
    for (const auto& [ppq, barStart] : reports)
    {
        const auto located = locate(host, playingAt(ppq, barStart), 512);
        EXPECT_EQ(located.ppq, ppq);
        EXPECT_EQ(located.barStart, barStart);
    }
    EXPECT_FALSE(host.ignoresHostBarStarts());
}

TEST_F(HostPositionFixture, NothingBeforeTheHostFirstSaysWhereItIs)
{
    EXPECT_FALSE(locate(host, std::nullopt, 512).ppq.has_value());
    EXPECT_FALSE(host.locate({}, 512).hasValue());

    // Stopped, then nothing: still nothing to continue.
    auto stopped = playingAt(4.0, 4.0);
    stopped.setIsPlaying(false);
    EXPECT_TRUE(host.locate(stopped, 512).hasValue());
    EXPECT_FALSE(host.locate({}, 512).hasValue());
}

TEST_F(HostPositionFixture, MissingPositionsContinueTheMusicalTime)
{
    harness.processor.getState().sampleRate = 48000.0;
    locate(host, playingAt(7.5, 4.0), 6000); // a quarter of a beat at 120 bpm
    auto continued = locate(host, std::nullopt, 6000);
    EXPECT_DOUBLE_EQ(*continued.ppq, 7.75);
    EXPECT_DOUBLE_EQ(*continued.barStart, 4.0);
    continued = locate(host, std::nullopt, 6000);
    EXPECT_DOUBLE_EQ(*continued.ppq, 8.0);
    EXPECT_DOUBLE_EQ(*continued.barStart, 8.0);

    // A position without ppq continues too; a new report takes over.
    auto noPpq = playingAt(0.0, std::nullopt);
    noPpq.setPpqPosition({});
    EXPECT_DOUBLE_EQ(*locate(host, noPpq, 6000).ppq, 8.25);
    EXPECT_DOUBLE_EQ(*locate(host, playingAt(2.0, 0.0), 6000).ppq, 2.0);
    EXPECT_DOUBLE_EQ(*locate(host, std::nullopt, 6000).ppq, 2.25);
}

TEST_F(HostPositionFixture, MeterChangesMoveTheDerivedBarGrid)
{
    // No bar starts from the host: two bars of 4/4, then 3/4, then 6/8 (also 3 quarters).
    struct Step
    {
        double ppq;
        int numerator;
        int denominator;
        double barStart;
    };
    const Step steps[] = {{0.0, 4, 4, 0.0},   {3.5, 4, 4, 0.0},   {4.0, 4, 4, 4.0},
                          {7.5, 4, 4, 4.0},   {8.0, 3, 4, 8.0},   {10.5, 3, 4, 8.0},
                          {11.0, 3, 4, 11.0}, {14.5, 6, 8, 14.0}, {17.0, 6, 8, 17.0}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.ppq);
        const auto located = locate(
            host, playingAt(step.ppq, std::nullopt, step.numerator, step.denominator), 12000);
        EXPECT_DOUBLE_EQ(*located.barStart, step.barStart);
    }
}

TEST_F(HostPositionFixture, BarStartsOffTheGridAreIgnoredFromThenOn)
{
    // 7/4 from bar 2 in Ardour: 8.0 lies within the last bar, so it is taken;
    // the next bar's 12.0 is not a bar later, and the host is found out.
    EXPECT_DOUBLE_EQ(*locate(host, playingAt(8.5, 8.0, 7, 4), 512).barStart, 8.0);
    EXPECT_FALSE(host.ignoresHostBarStarts());
    EXPECT_DOUBLE_EQ(*locate(host, playingAt(14.0, 12.0, 7, 4), 512).barStart, 14.0);
    EXPECT_TRUE(host.ignoresHostBarStarts());
    // From then on a plausible report is not taken either.
    EXPECT_DOUBLE_EQ(*locate(host, playingAt(22.0, 21.5, 7, 4), 512).barStart, 21.0);
}
} // namespace
