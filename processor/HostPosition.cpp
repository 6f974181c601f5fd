#include "processor/HostPosition.h"

#include "processor/State.h"

#include <algorithm>
#include <cmath>

namespace
{
// Hosts round positions to 1/1920 quarter note, and both figures of a
// comparison may be rounded.
constexpr double roundingTolerance = 1.0 / 960.0;

bool isWholeNumberOfBars(double distance, double barLength)
{
    const double bars = std::round(distance / barLength);
    return std::abs(distance - bars * barLength) <= roundingTolerance;
}
} // namespace

HostPosition::HostPosition(const State& sharedState) : state(sharedState) {}

juce::AudioPlayHead::PositionInfo HostPosition::sanitise(juce::AudioPlayHead::PositionInfo position)
{
    if (const auto bpm = position.getBpm(); bpm && !(std::isfinite(*bpm) && *bpm > 0.0))
        position.setBpm({});

    if (const auto sig = position.getTimeSignature();
        sig && !(sig->numerator > 0 && sig->denominator > 0))
        position.setTimeSignature({});

    if (const auto ppq = position.getPpqPosition(); ppq && !std::isfinite(*ppq))
        position.setPpqPosition({});

    if (const auto bar = position.getPpqPositionOfLastBarStart(); bar && !std::isfinite(*bar))
        position.setPpqPositionOfLastBarStart({});

    return position;
}

juce::Optional<juce::AudioPlayHead::PositionInfo>
HostPosition::locate(const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported,
                     int numSamples)
{
    const bool wasPlaying = previous.hasValue() && previous->getIsPlaying();

    bool continued = false;
    juce::AudioPlayHead::PositionInfo position;
    if (reported.hasValue())
    {
        position = sanitise(*reported);
    }
    else if (wasPlaying)
    {
        position = continuePrevious();
        continued = true;
    }
    else
    {
        return {};
    }

    if (position.getIsPlaying())
    {
        if (!position.getPpqPosition() && wasPlaying && previous->getPpqPosition())
        {
            position.setPpqPosition(advancedPpq());
            continued = true;
        }
        mendBarStart(position, wasPlaying);
    }

    // Continued positions count samples from the last reported one rather than
    // adding up block lengths, so they land on bar lines as exactly as the
    // host's own would.
    const auto ppq = position.getPpqPosition();
    const double bpm = position.getBpm().orFallback(state.bpm);
    if (ppq && (!continued || !juce::exactlyEqual(bpm, anchorBpm)))
    {
        anchorPpq = *ppq;
        anchorBpm = bpm;
        samplesSinceAnchor = 0;
    }
    samplesSinceAnchor += numSamples;

    previous = position;
    previousNumSamples = numSamples;
    return position;
}

juce::AudioPlayHead::PositionInfo HostPosition::continuePrevious() const
{
    auto position = *previous;
    if (previous->getPpqPosition())
        position.setPpqPosition(advancedPpq());
    if (const auto samples = previous->getTimeInSamples())
        position.setTimeInSamples(*samples + previousNumSamples);
    if (const auto seconds = previous->getTimeInSeconds())
        position.setTimeInSeconds(*seconds + previousNumSamples / state.sampleRate);
    // The bar start moves on by whole bars, so it stays on the grid it was on.
    if (const auto barStart = previous->getPpqPositionOfLastBarStart();
        barStart && position.getPpqPosition())
    {
        const double barLength = state.timeSignature.quarterNotesPerBar;
        const double bars =
            std::floor((*position.getPpqPosition() + roundingTolerance - *barStart) / barLength);
        position.setPpqPositionOfLastBarStart(*barStart + std::max(0.0, bars) * barLength);
    }
    return position;
}

double HostPosition::advancedPpq() const
{
    return anchorPpq + ((anchorBpm / 60.0) * (double)samplesSinceAnchor) / state.sampleRate;
}

void HostPosition::mendBarStart(juce::AudioPlayHead::PositionInfo& position, bool wasPlaying)
{
    // Without a musical position every block counts from 0; nothing to mend.
    const auto ppq = position.getPpqPosition();
    if (!ppq)
        return;

    const auto signature = position.getTimeSignature();
    const double barLength =
        signature ? TimeSignature::fromFraction(signature->numerator, signature->denominator)
                        .quarterNotesPerBar
                  : state.timeSignature.quarterNotesPerBar;

    // A meter that changes while the music plays starts at a bar line of the
    // old one. A meter first met elsewhere is taken to hold from the start.
    if (!juce::exactlyEqual(barLength, gridBarLength))
    {
        if (gridBarLength > 0.0 && wasPlaying)
            gridAnchor = gridBarStartAtOrBefore(*ppq);
        gridBarLength = barLength;
    }

    if (const auto reported = position.getPpqPositionOfLastBarStart();
        reported && !hostBarStartsWrong)
    {
        const bool withinLastBar = *reported > *ppq - barLength - roundingTolerance &&
                                   *reported <= *ppq + roundingTolerance;
        const bool onTheSameGrid = !lastTrustedBarStart ||
                                   !juce::exactlyEqual(lastTrustedBarLength, barLength) ||
                                   isWholeNumberOfBars(*reported - *lastTrustedBarStart, barLength);
        if (withinLastBar && onTheSameGrid)
        {
            lastTrustedBarStart = *reported;
            lastTrustedBarLength = barLength;
            return;
        }
        hostBarStartsWrong = true;
    }

    position.setPpqPositionOfLastBarStart(gridBarStartAtOrBefore(*ppq));
}

double HostPosition::gridBarStartAtOrBefore(double ppq) const
{
    const double bars = std::floor((ppq - gridAnchor + roundingTolerance) / gridBarLength);
    return gridAnchor + bars * gridBarLength;
}
