#include "standalone/StandaloneTransport.h"
#include "helpers/MessagePump.h"
#include "processor/PluginProcessor.h"
#include "standalone/TransportComponent.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
using Meter = StandaloneTransport::Meter;

// The play head's view of the block now running.
juce::AudioPlayHead::PositionInfo positionOf(const StandaloneTransport& transport)
{
    return *transport.getPosition();
}

void runBlock(StandaloneTransport& transport, int numSamples)
{
    transport.beginBlock();
    transport.endBlock(numSamples);
}
} // namespace

// Every block of a run, for each meter, rate and block size: the position is
// the exact musical time of the block's first sample, and the bar start the
// last bar line at or before it, as whole numbers of samples give them.
TEST(StandaloneTransport, ReportsExactPositionsAndBarStartsBlockByBlock)
{
    const Meter meters[] = {{2, 4}, {3, 4}, {4, 4}, {6, 8}, {7, 8}, {5, 4}};
    const int rates[] = {44100, 48000};
    const int blockSizes[] = {64, 127, 441, 1000};
    const std::int64_t bpm = 120;
    for (const auto meter : meters)
        for (const int rate : rates)
            for (const int blockSize : blockSizes)
            {
                SCOPED_TRACE(meter.toString() + " at " + juce::String(rate) + " Hz, blocks of " +
                             juce::String(blockSize));
                StandaloneTransport transport;
                transport.prepare(rate);
                transport.setTempo((double)bpm);
                transport.setMeter(meter);
                transport.setPlaying(true);

                // Bar lines in samples: 60 * rate * 4 * numerator / (bpm * denominator).
                const std::int64_t barNumerator = 60LL * rate * 4 * meter.numerator;
                const std::int64_t barDenominator = bpm * meter.denominator;
                int barLinesHit = 0;
                std::int64_t sample = 0;
                for (int block = 0; sample < 12 * barNumerator / barDenominator; ++block)
                {
                    transport.beginBlock();
                    const auto position = positionOf(transport);
                    ASSERT_TRUE(position.getIsPlaying());
                    ASSERT_EQ(*position.getTimeInSamples(), sample);
                    ASSERT_EQ(*position.getBpm(), 120.0);
                    ASSERT_EQ(position.getTimeSignature()->numerator, meter.numerator);
                    ASSERT_EQ(position.getTimeSignature()->denominator, meter.denominator);
                    const double ppq = (double)(sample * bpm) / (60.0 * rate);
                    ASSERT_NEAR(*position.getPpqPosition(), ppq, 1e-9);
                    const std::int64_t bar = sample * barDenominator / barNumerator;
                    ASSERT_NEAR(*position.getPpqPositionOfLastBarStart(),
                                (double)bar * meter.barLengthInQuarters(), 1e-9)
                        << "block " << block;
                    barLinesHit += (sample * barDenominator) % barNumerator == 0 ? 1 : 0;
                    transport.endBlock(blockSize);
                    sample += blockSize;
                }
                if (blockSize == 441 && rate == 44100)
                    EXPECT_GT(barLinesHit, 1) << "blocks that start on a bar line";
            }
}

TEST(StandaloneTransport, StopStandsStillAndPlayStartsAgainAtBarOne)
{
    StandaloneTransport transport;
    transport.prepare(48000.0);

    // Before the first Play: stopped at the start.
    runBlock(transport, 512);
    EXPECT_FALSE(positionOf(transport).getIsPlaying());
    EXPECT_EQ(*positionOf(transport).getPpqPosition(), 0.0);

    transport.setPlaying(true);
    for (int i = 0; i < 100; ++i)
        runBlock(transport, 480); // one second: two beats at 120 bpm
    EXPECT_NEAR(*positionOf(transport).getPpqPosition(), 2.0, 1e-12);

    transport.setPlaying(false);
    transport.beginBlock();
    const auto stopped = positionOf(transport);
    EXPECT_FALSE(stopped.getIsPlaying());
    transport.endBlock(480);
    for (int i = 0; i < 50; ++i)
        runBlock(transport, 480);
    EXPECT_EQ(*positionOf(transport).getPpqPosition(), *stopped.getPpqPosition());
    EXPECT_EQ(transport.getDisplay().toString(), "1.3");

    // Tempo and meter set while stopped are what the next start uses.
    transport.setTempo(90.0);
    transport.setMeter({3, 4});
    transport.setPlaying(true);
    transport.beginBlock();
    auto restarted = positionOf(transport);
    EXPECT_TRUE(restarted.getIsPlaying());
    EXPECT_EQ(*restarted.getPpqPosition(), 0.0);
    EXPECT_EQ(*restarted.getBpm(), 90.0);
    EXPECT_EQ(restarted.getTimeSignature()->numerator, 3);
    EXPECT_EQ(transport.getDisplay().toString(), "1.1");
    transport.endBlock(480);
}

TEST(StandaloneTransport, TempoChangesWhilePlayingContinueTheMusicMeterWaitsForTheNextStart)
{
    StandaloneTransport transport;
    transport.prepare(48000.0);
    transport.setPlaying(true);
    for (int i = 0; i < 100; ++i)
        runBlock(transport, 480); // two beats at 120
    transport.setTempo(60.0);
    transport.setMeter({6, 8});
    transport.beginBlock();
    EXPECT_NEAR(*positionOf(transport).getPpqPosition(), 2.0, 1e-12) << "no jump at the change";
    EXPECT_EQ(*positionOf(transport).getBpm(), 60.0);
    EXPECT_EQ(positionOf(transport).getTimeSignature()->numerator, 4);
    transport.endBlock(480);
    for (int i = 1; i < 100; ++i)
        runBlock(transport, 480); // one more beat at 60
    EXPECT_NEAR(*positionOf(transport).getPpqPosition(), 3.0, 1e-12);

    // A new device rate keeps the musical position too.
    transport.prepare(44100.0);
    transport.beginBlock();
    EXPECT_NEAR(*positionOf(transport).getPpqPosition(), 3.0, 1e-12);
    transport.endBlock(44100);
    EXPECT_NEAR(*positionOf(transport).getPpqPosition(), 4.0, 1e-12);
}

TEST(StandaloneTransport, DisplayShowsBarAndBeatInTheMetersBeatUnit)
{
    const struct
    {
        Meter meter;
        double seconds; // at 120 bpm: two quarter notes a second
        const char* shown;
    } cases[] = {{{4, 4}, 0.0, "1.1"},  {{4, 4}, 1.99, "1.4"}, {{4, 4}, 2.0, "2.1"},
                 {{3, 4}, 1.5, "2.1"},  {{6, 8}, 1.75, "2.2"}, {{7, 8}, 1.74, "1.7"},
                 {{2, 4}, 10.0, "11.1"}};
    for (const auto& c : cases)
    {
        StandaloneTransport transport;
        transport.prepare(48000.0);
        transport.setMeter(c.meter);
        transport.setPlaying(true);
        runBlock(transport, (int)(c.seconds * 48000.0));
        EXPECT_EQ(transport.getDisplay().toString(), c.shown)
            << c.meter.toString() << " after " << c.seconds << " s";
    }
}

TEST(StandaloneTransport, TypedMetersAndTemposAreCheckedNotTrusted)
{
    const struct
    {
        const char* text;
        bool valid;
    } meters[] = {{"7/8", true},   {" 3 / 4 ", true}, {"12/8", true},   {"32/32", true},
                  {"0/4", false},  {"4/0", false},    {"4/3", false},   {"33/4", false},
                  {"4/64", false}, {"abc", false},    {"4/4/4", false}, {"", false},
                  {"/4", false},   {"-3/4", false}};
    for (const auto& m : meters)
        EXPECT_EQ(Meter::fromString(m.text).has_value(), m.valid) << m.text;
    EXPECT_EQ(*Meter::fromString("7/8"), (Meter{7, 8}));

    StandaloneTransport transport;
    transport.setTempo(1000.0);
    EXPECT_EQ(transport.getTempo(), StandaloneTransport::maxTempo);
    transport.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(transport.getTempo(), StandaloneTransport::maxTempo);
    transport.setMeter({5, 3});
    EXPECT_EQ(transport.getMeter(), (Meter{4, 4}));
}

// What the app stores comes back at the next start; what makes no sense
// leaves the defaults.
TEST(StandaloneTransport, BarRestoresTempoAndMeterFromTheSettings)
{
    juce::PropertySet settings;
    settings.setValue(TransportComponent::tempoKey, 93.5);
    settings.setValue(TransportComponent::meterKey, "6/8");
    {
        StandaloneTransport transport;
        TransportComponent bar(transport, &settings);
        EXPECT_EQ(transport.getTempo(), 93.5);
        EXPECT_EQ(transport.getMeter(), (Meter{6, 8}));
        bar.togglePlaying();
        EXPECT_TRUE(transport.isPlayRequested());
        bar.togglePlaying();
        EXPECT_FALSE(transport.isPlayRequested());
    }
    settings.setValue(TransportComponent::tempoKey, "fast");
    settings.setValue(TransportComponent::meterKey, "4/5");
    StandaloneTransport transport;
    TransportComponent bar(transport, &settings);
    EXPECT_EQ(transport.getTempo(), StandaloneTransport::defaultTempo);
    EXPECT_EQ(transport.getMeter(), (Meter{4, 4}));
}

// The transport runs on the audio device's clock. Without device blocks the
// bar says so (and how to get a device) instead of a Play that does nothing;
// Play works as soon as blocks run, and a device that stops stops the run.
TEST(StandaloneTransport, BarSaysWhenNoAudioDeviceRunsAndPlaysOnceOneDoes)
{
    struct Silent : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } player;
    const auto runBlock = [&](StandaloneTransport& transport)
    { transport.runDeviceBlock(player, nullptr, 0, nullptr, 0, 256, {}); };

    StandaloneTransport transport;
    transport.prepare(48000.0);
    TransportComponent bar(transport, nullptr);
    bar.setSize(400, TransportComponent::height);
    const auto start = juce::Time::getMillisecondCounter();

    bar.updateDeviceStatus(start + TransportComponent::deviceSilenceMs + 10);
    EXPECT_FALSE(bar.isDeviceRunning());
    EXPECT_TRUE(bar.getDeviceMessage().isVisible());
    EXPECT_TRUE(bar.getDeviceMessage().getText().contains("Audio/MIDI Settings"));
    EXPECT_FALSE(bar.getPlayButton().isEnabled());
    bar.togglePlaying(); // the space bar
    EXPECT_FALSE(transport.isPlayRequested());

    runBlock(transport);
    bar.updateDeviceStatus(start + TransportComponent::deviceSilenceMs + 20);
    EXPECT_TRUE(bar.isDeviceRunning());
    EXPECT_FALSE(bar.getDeviceMessage().isVisible());
    EXPECT_TRUE(bar.getPlayButton().isEnabled());
    bar.togglePlaying();
    EXPECT_TRUE(transport.isPlayRequested());

    // The device stops while playing.
    bar.updateDeviceStatus(start + 3 * TransportComponent::deviceSilenceMs);
    EXPECT_FALSE(bar.isDeviceRunning());
    EXPECT_FALSE(transport.isPlayRequested());
    EXPECT_EQ(bar.getPlayButton().getButtonText(), "Play");
}

// The window's thread and the audio thread meet only through the
// transport's atomics: the audio thread plays blocks while the other presses
// Play and Stop, turns the tempo and reads the display (ThreadSanitizer runs
// this too). Within a run the position never goes back.
TEST(StandaloneTransport, WindowAndAudioThreadsMeetSafely)
{
    StandaloneTransport transport;
    transport.prepare(48000.0);
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            double last = -1.0;
            bool wasPlaying = false;
            while (!done)
            {
                transport.beginBlock();
                const auto position = *transport.getPosition();
                const double ppq = *position.getPpqPosition();
                if (position.getIsPlaying() && wasPlaying && ppq < last)
                    ++backwards;
                wasPlaying = position.getIsPlaying();
                last = ppq;
                transport.endBlock(64);
                ++blocks;
            }
        });
    int displaysRead = 0, turns = 0;
    // Both sides run many times while the other does.
    for (int i = 0; i < 20000 || blocks < 20000; ++i, ++turns)
    {
        if (i % 500 == 0)
            transport.setPlaying(!transport.isPlayRequested());
        transport.setTempo(60.0 + i % 200);
        if (i % 1000 == 0)
            transport.setMeter(i % 2000 == 0 ? Meter{3, 4} : Meter{7, 8});
        const auto display = transport.getDisplay();
        displaysRead += display.bar >= 1 && display.beat >= 1 ? 1 : 0;
    }
    done = true;
    audio.join();
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(displaysRead, turns);
}
