/*
 * A transport clocked by device blocks that reports a host-like position to the processor. The
 * message thread only writes requests into atomics, and beginBlock takes them up into the audio
 * thread's own state at the start of each block. The processor reads getPosition during the block,
 * and endBlock advances the sample count. A position comes from an anchor sample and its ppq; each
 * tempo or rate change moves the anchor to the current position. publish copies playing, ppq and
 * meter into atomics for getDisplay.
 */
#include "standalone/StandaloneTransport.h"

#include <cmath>

std::optional<StandaloneTransport::Meter>
StandaloneTransport::Meter::fromString(const juce::String& text)
{
    const auto trimmed = text.removeCharacters(" \t");
    // Spaces and tabs are ignored, so "7 / 8" reads as "7/8". "/8", "7/8/4" and over 7 characters
    // are refused; "7/" gives denominator 0, which isValid refuses.
    if (!trimmed.containsOnly("0123456789/") || trimmed.indexOfChar('/') <= 0 ||
        trimmed.indexOfChar('/') != trimmed.lastIndexOfChar('/') || trimmed.length() > 7)
        return std::nullopt;
    const Meter meter{trimmed.upToFirstOccurrenceOf("/", false, false).getIntValue(),
                      trimmed.fromFirstOccurrenceOf("/", false, false).getIntValue()};
    return meter.isValid() ? std::optional<Meter>(meter) : std::nullopt;
}

bool StandaloneTransport::Meter::isValid() const
{
    // A power of two has one bit set: 8 & 7 = 0, but 6 & 5 = 4.
    const bool powerOfTwo = denominator > 0 && (denominator & (denominator - 1)) == 0;
    return numerator >= 1 && numerator <= 32 && powerOfTwo && denominator <= 32;
}

void StandaloneTransport::setTempo(double newBpm)
{
    // NaN and infinity are ignored; 500 becomes 400.
    if (std::isfinite(newBpm))
        requestedTempo = juce::jlimit(minTempo, maxTempo, newBpm);
}

void StandaloneTransport::setMeter(Meter newMeter)
{
    // An invalid meter leaves the request unchanged.
    if (newMeter.isValid())
        requestedMeter = pack(newMeter);
}

StandaloneTransport::Meter StandaloneTransport::getMeter() const
{
    return unpack(requestedMeter);
}

StandaloneTransport::Display StandaloneTransport::getDisplay() const
{
    const auto shown = unpack(shownMeter);
    const double ppq = shownPpq;
    const double barLength = shown.barLengthInQuarters();
    const double beatLength = 4.0 / shown.denominator;
    // A hair of tolerance: a position on a bar line counts as that bar.
    const double bars = std::floor(ppq / barLength + 1e-9);
    const double inBar = juce::jmax(0.0, ppq - bars * barLength);
    Display display;
    display.playing = shownPlaying;
    display.bar = (int)bars + 1;
    display.beat = juce::jlimit(1, shown.numerator, (int)std::floor(inBar / beatLength + 1e-9) + 1);
    return display;
}

void StandaloneTransport::prepare(double newSampleRate)
{
    // Zero, negative or non-finite rates keep the previous rate.
    if (newSampleRate > 0.0 && std::isfinite(newSampleRate))
        deviceRate = newSampleRate;
}

void StandaloneTransport::runDeviceBlock(juce::AudioIODeviceCallback& player,
                                         const float* const* inputs, int numInputs,
                                         float* const* outputs, int numOutputs, int numSamples,
                                         const juce::AudioIODeviceCallbackContext& context)
{
    // Begun before the player runs, so getPosition within the block reports this block's start;
    // endBlock follows it.
    beginBlock();
    player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples,
                                            context);
    endBlock(numSamples);
    deviceBlocks.fetch_add(1, std::memory_order_relaxed);
}

void StandaloneTransport::beginBlock()
{
    const bool wantPlaying = playRequested;
    const double wantBpm = requestedTempo;
    if (const double rate = deviceRate; !juce::exactlyEqual(rate, sampleRate))
    {
        // A new device rate: the music goes on from where it is.
        anchorPpq = ppqAt(sample);
        anchorSample = sample;
        sampleRate = rate;
    }
    if (wantPlaying && !playing)
    {
        playing = true;
        // Every start is from zero, and the tempo and meter are taken up here. This is the only
        // place a playing transport changes meter.
        sample = anchorSample = 0;
        anchorPpq = 0.0;
        bpm = wantBpm;
        meter = unpack(requestedMeter);
    }
    else if (!wantPlaying && playing)
    {
        // The sample count stays, so the display holds where it stopped until the next start.
        playing = false;
    }
    else if (playing && !juce::exactlyEqual(wantBpm, bpm))
    {
        // Re-anchored at the old tempo, so the new tempo counts only from this sample on.
        anchorPpq = ppqAt(sample);
        anchorSample = sample;
        bpm = wantBpm;
    }
    if (!playing)
    {
        // Stopped, the transport shows what the next start will use.
        bpm = wantBpm;
        meter = unpack(requestedMeter);
    }
    publish();
}

void StandaloneTransport::endBlock(int numSamples)
{
    // Time advances only while playing.
    if (playing && numSamples > 0)
        sample += numSamples;
    publish();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTransport::getPosition() const
{
    PositionInfo info;
    // Reads the audio thread's own fields, so it is only meaningful within a block on that thread.
    const double ppq = ppqAt(sample);
    info.setIsPlaying(playing);
    info.setIsRecording(false);
    info.setIsLooping(false);
    info.setBpm(bpm);
    info.setTimeSignature(TimeSignature{meter.numerator, meter.denominator});
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(barStartOf(ppq));
    info.setTimeInSamples(sample);
    info.setTimeInSeconds((double)sample / sampleRate);
    return info;
}

double StandaloneTransport::ppqAt(std::int64_t at) const
{
    // One product and one division from whole samples: no error builds up.
    return anchorPpq + (double)(at - anchorSample) * bpm / (60.0 * sampleRate);
}

double StandaloneTransport::barStartOf(double ppq) const
{
    const double barLength = meter.barLengthInQuarters();
    // In 4/4 a ppq of 3.9999999999 counts as bar start 4 rather than 0.
    return std::floor(ppq / barLength + 1e-9) * barLength;
}

void StandaloneTransport::publish()
{
    shownPlaying = playing;
    // The display reads these three without touching the audio thread's fields.
    shownPpq = ppqAt(sample);
    shownMeter = pack(meter);
}
