#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class State;

// Where in the music is this block? Hosts answer late, rounded, not at all or
// wrongly: NaN tempi, 4/0 time signatures, cycles with no position while the
// transport rolls, bar starts that are a bar ahead or ignore the meter. This
// unit turns what the host said into a position the engine can trust:
// - figures no host can mean are dropped, so the last valid ones stay in force;
// - a block with no position while playing continues the previous block's
//   musical time by its length at the tempo;
// - a bar start that contradicts the musical position, or that jumps off the
//   bar grid of the meter, makes this host's bar starts ignored from then on;
//   bar starts then come from the bar lines the musical time itself crossed.
// A host that reports a consistent position gets its figures back untouched.
class HostPosition
{
public:
    // Reads bpm, sampleRate and timeSignature: the values of the previous block.
    explicit HostPosition(const State& sharedState);

    static juce::AudioPlayHead::PositionInfo sanitise(juce::AudioPlayHead::PositionInfo position);

    // The block's position, or nothing while the host has never said where it
    // is. Audio thread only; allocates nothing.
    juce::Optional<juce::AudioPlayHead::PositionInfo>
    locate(const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported, int numSamples);

    bool ignoresHostBarStarts() const { return hostBarStartsWrong; }

private:
    juce::AudioPlayHead::PositionInfo continuePrevious() const;
    double advancedPpq() const;
    void mendBarStart(juce::AudioPlayHead::PositionInfo& position, bool wasPlaying);
    double gridBarStartAtOrBefore(double ppq) const;

    const State& state;

    juce::Optional<juce::AudioPlayHead::PositionInfo> previous;
    int previousNumSamples = 0;

    // The last position the host reported, and the samples played since.
    double anchorPpq = 0.0;
    double anchorBpm = 120.0;
    juce::int64 samplesSinceAnchor = 0;

    // Bar lines the music itself crossed: every gridBarLength from gridAnchor,
    // moved on whenever the meter changes.
    double gridAnchor = 0.0;
    double gridBarLength = 0.0; // 0 until the first playing block

    // The last bar start taken from the host, to see that the next one lies on
    // the same grid.
    juce::Optional<double> lastTrustedBarStart;
    double lastTrustedBarLength = 0.0;
    bool hostBarStartsWrong = false;
};
