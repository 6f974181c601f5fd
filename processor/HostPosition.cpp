#include "processor/HostPosition.h"

#include <cmath>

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
