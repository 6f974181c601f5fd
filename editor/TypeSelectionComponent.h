#pragma once

#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

// DRUMS / BASS / PAD. The buttons always show the "type" parameter: every
// paint derives their toggle states from it, so they act as one radio group.
class TypeSelectionComponent : public juce::Component
{
public:
    explicit TypeSelectionComponent(State& state);
    ~TypeSelectionComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getButton(int index) { return *buttons[(size_t)index]; }

private:
    State& state;
    juce::TextButton drumsButton;
    juce::TextButton bassButton;
    juce::TextButton padButton;
    std::array<juce::TextButton*, 3> buttons{&drumsButton, &bassButton, &padButton};
};
