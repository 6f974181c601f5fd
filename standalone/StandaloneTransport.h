#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>

// The standalone app's own transport: Play/Stop, tempo and meter set on the
// message thread, and a play head that reports them to the processor as a
// host would, exact to the sample. Play always starts at bar 1; tempo
// changes apply from the next block, meter changes from the next start.
class StandaloneTransport : public juce::AudioPlayHead
{
public:
    struct Meter
    {
        int numerator = 4;
        int denominator = 4;

        bool operator==(const Meter&) const = default;
        double barLengthInQuarters() const { return numerator * 4.0 / denominator; }
        juce::String toString() const
        {
            return juce::String(numerator) + "/" + juce::String(denominator);
        }
        // A numerator of 1 to 32 over 1, 2, 4, 8, 16 or 32.
        bool isValid() const;
        // "7/8" and the like, when valid.
        static std::optional<Meter> fromString(const juce::String& text);
    };

    static constexpr double minTempo = 20.0;
    static constexpr double maxTempo = 400.0;
    static constexpr double defaultTempo = 120.0;

    // Message thread (any thread will do: these only exchange atomics).
    void setPlaying(bool shouldPlay) { playRequested = shouldPlay; }
    bool isPlayRequested() const { return playRequested; }
    // Clamped to minTempo..maxTempo.
    void setTempo(double bpm);
    double getTempo() const { return requestedTempo; }
    void setMeter(Meter meter);
    Meter getMeter() const;

    // What the window shows: where the music is, in bars and beats (from 1).
    struct Display
    {
        bool playing = false;
        int bar = 1;
        int beat = 1;
        juce::String toString() const { return juce::String(bar) + "." + juce::String(beat); }
    };
    Display getDisplay() const;

    // The device's rate, from any thread; the audio thread takes it up at its
    // next block.
    void prepare(double sampleRate);

    // How many device blocks have run: the window sees from it whether an
    // audio device runs the transport at all.
    std::uint64_t getDeviceBlocks() const { return deviceBlocks.load(std::memory_order_relaxed); }

    // Audio thread: every device block runs through runDeviceBlock, which
    // gives the processor this block's position.
    void runDeviceBlock(juce::AudioIODeviceCallback& player, const float* const* inputs,
                        int numInputs, float* const* outputs, int numOutputs, int numSamples,
                        const juce::AudioIODeviceCallbackContext& context);
    void beginBlock();
    void endBlock(int numSamples);

    // Called by the processor on the audio thread, within a block.
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double ppqAt(std::int64_t sample) const;
    double barStartOf(double ppq) const;
    void publish();

    // Requests from the message thread.
    std::atomic<bool> playRequested{false};
    std::atomic<double> requestedTempo{defaultTempo};
    std::atomic<std::uint32_t> requestedMeter{pack({4, 4})};
    std::atomic<double> deviceRate{44100.0};
    std::atomic<std::uint64_t> deviceBlocks{0};

    // Published for the display.
    std::atomic<bool> shownPlaying{false};
    std::atomic<double> shownPpq{0.0};
    std::atomic<std::uint32_t> shownMeter{pack({4, 4})};

    // The audio thread's own.
    double sampleRate = 44100.0;
    bool playing = false;
    std::int64_t sample = 0; // since Play
    std::int64_t anchorSample = 0;
    double anchorPpq = 0.0;
    double bpm = defaultTempo;
    Meter meter;

    static std::uint32_t pack(Meter m)
    {
        return (std::uint32_t)m.numerator << 16 | (std::uint32_t)m.denominator;
    }
    static Meter unpack(std::uint32_t v) { return {(int)(v >> 16), (int)(v & 0xffff)}; }
};
