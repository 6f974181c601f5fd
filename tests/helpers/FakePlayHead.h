/*
 * A play head for tests whose setters chain and create the position on first use. getPosition
 * reports nothing until a setter runs, or again after noPosition.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// A play head whose every field is set by the test; unset fields are absent.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    // Returns a copy of the stored position, or an empty Optional when none is set.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (position)
            return *position;
        return {};
    }

    FakePlayHead& playing(bool isPlaying)
    {
        ensure().setIsPlaying(isPlaying);
        return *this;
    }
    FakePlayHead& bpm(double value)
    {
        ensure().setBpm(value);
        return *this;
    }
    FakePlayHead& ppq(double value)
    {
        ensure().setPpqPosition(value);
        return *this;
    }
    FakePlayHead& lastBarStart(double value)
    {
        ensure().setPpqPositionOfLastBarStart(value);
        return *this;
    }
    FakePlayHead& signature(int numerator, int denominator)
    {
        ensure().setTimeSignature(TimeSignature{numerator, denominator});
        return *this;
    }
    FakePlayHead& noPosition()
    {
        position.reset();
        return *this;
    }

    std::optional<PositionInfo> position;

private:
    // Creates a default PositionInfo on the first call so that every setter has one to write into.
    PositionInfo& ensure()
    {
        if (!position)
            position.emplace();
        return *position;
    }
};
