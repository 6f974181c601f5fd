#include "helpers/MessagePump.h"
#include "processor/PluginProcessor.h"
#include "standalone/StandaloneTransport.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// An audio device that never opens anything: it only tells the player its
// rate and block size, as a real one does when it starts.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice(double rate, int blockSize)
        : AudioIODevice("fake", "fake"), rate(rate), blockSize(blockSize)
    {
    }
    juce::StringArray getOutputChannelNames() override { return {"1", "2"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        return {};
    }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int blockSize;
};

// The app's audio path without devices: the framework's player with its MIDI
// collector, the real processor, and the transport as the app wires them.
struct AppAudioPath
{
    static constexpr int blockSize = 480; // 10 ms at 48 kHz

    AppAudioPath() : device(48000.0, blockSize), outputs(2, blockSize)
    {
        processor.setPlayHead(&transport);
        player.setProcessor(&processor);
        player.audioDeviceAboutToStart(&device);
        transport.prepare(device.getCurrentSampleRate());
    }

    ~AppAudioPath()
    {
        player.audioDeviceStopped();
        player.setProcessor(nullptr);
        processor.setPlayHead(nullptr);
    }

    // MIDI arrives from an input device between two device blocks.
    void play(const juce::MidiMessage& message)
    {
        auto timed = message;
        timed.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.handleIncomingMidiMessage(nullptr, timed);
    }

    void runBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            transport.runDeviceBlock(player, nullptr, 0, outputs.getArrayOfWritePointers(), 2,
                                     blockSize, {});
    }

    // What the recorder's timer would do next on the message thread.
    void settle()
    {
        processor.getMidiRecorder().processHandOvers();
        pumpPostedMessages();
    }

    audio_plugin::AudioPluginAudioProcessor processor{EngineSeeds{1, 2, 3, 4, 5}};
    StandaloneTransport transport;
    juce::AudioProcessorPlayer player;
    FakeDevice device;
    juce::AudioBuffer<float> outputs;
};
} // namespace

TEST(StandaloneAudioPath, NotesPlayedDuringPlayAreHumanizedAndStopPublishesTheTake)
{
    AppAudioPath app;
    auto& state = app.processor.getState();
    const auto versionBefore = state.getTakeVersion();

    // Stopped: notes pass, nothing is recorded.
    app.play(juce::MidiMessage::noteOn(10, 36, juce::uint8{100}));
    app.runBlocks(5);
    app.play(juce::MidiMessage::noteOff(10, 36));
    app.runBlocks(5);
    app.settle();
    EXPECT_EQ(state.getTakeVersion(), versionBefore);

    // Play, eight drum hits a quarter note apart (50 blocks at 120 bpm).
    app.transport.setPlaying(true);
    for (int hit = 0; hit < 8; ++hit)
    {
        app.play(juce::MidiMessage::noteOn(10, 36 + hit % 3, juce::uint8{100}));
        app.runBlocks(25);
        app.play(juce::MidiMessage::noteOff(10, 36 + hit % 3));
        app.runBlocks(25);
    }
    EXPECT_EQ(app.transport.getDisplay().toString(), "3.1");

    app.transport.setPlaying(false);
    app.runBlocks(2);
    app.settle();
    ASSERT_GT(state.getTakeVersion(), versionBefore) << "Stop published a take";
    ASSERT_EQ(state.notes.size(), 8u);
    int changedVelocities = 0;
    for (const auto& note : state.notes)
        changedVelocities += note.velocity != 100 ? 1 : 0;
    EXPECT_GT(changedVelocities, 0) << "the drum groove set the velocities";
    // The take holds the hits a quarter note apart, moved by the timing tables.
    for (std::size_t i = 1; i < state.notes.size(); ++i)
        EXPECT_NEAR(state.notes[i].startPosition - state.notes[i - 1].startPosition, 1.0, 0.2);
}

TEST(StandaloneAudioPath, BassExpressionFollowsTheTransport)
{
    AppAudioPath app;
    auto* type = app.processor.getState().apvts.getParameter("type");
    type->setValueNotifyingHost(type->convertTo0to1(2.0f)); // Bass

    // The expression controller goes out with each playing block; the
    // processor records what it sends, so the take's events show it.
    app.transport.setPlaying(true);
    app.play(juce::MidiMessage::noteOn(1, 40, juce::uint8{90}));
    app.runBlocks(50);
    app.play(juce::MidiMessage::noteOff(1, 40));
    app.runBlocks(10);
    app.transport.setPlaying(false);
    app.runBlocks(2);
    app.settle();

    const auto& state = app.processor.getState();
    int expression = 0;
    for (const auto& event : state.events)
        expression += event.message.isControllerOfType(11) ? 1 : 0;
    EXPECT_GE(expression, 60) << "one expression message a playing block";
    ASSERT_EQ(state.notes.size(), 1u);
    EXPECT_EQ(state.notes[0].velocity, 90);
    EXPECT_NEAR(state.notes[0].duration, 1.0, 0.2); // 50 blocks: one quarter note
}
