#pragma once

#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

// DRUMS / BASS / PAD. The buttons always show the "type" parameter: every
// paint derives their toggle states from it, so they act as one radio group,
// and a timer notices when the host's automation changes it. The timer reads
// the parameter's atomic value on the message thread and runs only while the
// window is open; the audio thread takes no part.
class TypeSelectionComponent : public juce::Component, private juce::Timer
{
public:
    explicit TypeSelectionComponent(State& state);
    ~TypeSelectionComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getButton(int index) { return *buttons[(size_t)index]; }

private:
    void timerCallback() override;
    void showSelectedType();

    State& state;
    juce::TextButton drumsButton;
    juce::TextButton bassButton;
    juce::TextButton padButton;
    std::array<juce::TextButton*, 3> buttons{&drumsButton, &bassButton, &padButton};
};
