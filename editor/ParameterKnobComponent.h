#pragma once

#include "processor/State.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary knob bound to one parameter, with its caption underneath. While
// the knob is turned, or the pointer rests on it, the caption shows the
// value instead.
class ParameterKnobComponent : public juce::Component
{
public:
    ParameterKnobComponent(State& state, const juce::String& parameterID,
                           const juce::String& caption);
    ~ParameterKnobComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Slider& getKnob() { return knob; }
    juce::Label& getCaption() { return caption; }

    // The pointer over the knob (mouse enter and exit on it).
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // Caption font of the editor, shared with the drag-out strip.
    static juce::Font captionFont();

protected:
    void setCaptionText(const juce::String& text);
    State& getState() const { return state; }

private:
    State& state;
    juce::Slider knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::Label caption;
    juce::String captionText;
    bool pointerOnKnob = false;
    bool turning = false;

    void updateCaption();
};
