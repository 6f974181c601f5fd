/*
 * Turns a block's start sample into host transport information: it converts samples to seconds and
 * seconds to ticks through the musical map, then reads tempo, signature and bar start at that
 * tick. For example, at 48000 Hz sample 96000 is 2 s, which at 120 bpm is ppq 4. stop only clears
 * the playing flag and keeps the last position.
 */
#include "RenderPlayHead.h"

RenderPlayHead::RenderPlayHead(const MusicalMap& mapToUse, double rate)
    : map(mapToUse), sampleRate(rate)
{
}

void RenderPlayHead::moveTo(std::int64_t startSample)
{
    const double tick = map.secondsToTicks((double)startSample / sampleRate);
    const double ppq = tick / map.ticksPerQuarterNote();
    const auto& signature = map.signatureAtTick(tick);
    position.setIsPlaying(true);
    position.setBpm(map.bpmAtTick(tick));
    position.setTimeSignature(
        juce::AudioPlayHead::TimeSignature{signature.numerator, signature.denominator});
    position.setPpqPosition(ppq);
    position.setPpqPositionOfLastBarStart(map.lastBarStartPpq(ppq));
    position.setTimeInSamples(startSample);
}

void RenderPlayHead::stop()
{
    position.setIsPlaying(false);
}
