#pragma once

#include "editor/GrooveMenu.h"
#include "processor/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

    // The groove menu, also on the Drums button (a right-click).
    GrooveMenu& getGrooveMenu() { return grooveMenu; }

private:
    // A right-click opens the groove menu instead of selecting Drums.
    struct DrumsButton : juce::TextButton
    {
        std::function<void()> onPopupMenu;
        void mouseDown(const juce::MouseEvent& e) override
        {
            if (e.mods.isPopupMenu())
                onPopupMenu();
            else
                juce::TextButton::mouseDown(e);
        }
        void mouseUp(const juce::MouseEvent& e) override
        {
            if (!e.mods.isPopupMenu())
                juce::TextButton::mouseUp(e);
        }
    };

    void timerCallback() override;
    void showSelectedType();

    State& state;
    GrooveMenu grooveMenu;
    DrumsButton drumsButton;
    juce::TextButton bassButton;
    juce::TextButton padButton;
    std::array<juce::TextButton*, 3> buttons{&drumsButton, &bassButton, &padButton};
};
