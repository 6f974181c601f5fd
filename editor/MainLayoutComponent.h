/*
 * Declares the editor's panel. It owns the six controls by value and the look-and-feel and
 * faceplate through pointers, and its accessors hand out references to the children.
 */
#pragma once

#include "editor/ConsoleLookAndFeel.h"
#include "editor/ConsolePanelBackground.h"
#include "editor/DragMidiComponent.h"
#include "editor/GrooveDisplayComponent.h"
#include "editor/IntensitySelectionComponent.h"
#include "editor/RandomnessSelectionComponent.h"
#include "editor/TimingSelectionComponent.h"
#include "editor/TypeSelectionComponent.h"

#include <memory>

namespace audio_plugin
{
class AudioPluginAudioProcessor;

// Places the controls over the faceplate and gives them the console look.
class MainLayoutComponent : public juce::Component
{
public:
    explicit MainLayoutComponent(AudioPluginAudioProcessor& processor);
    ~MainLayoutComponent() override;

    void resized() override;

    TypeSelectionComponent& getTypeSelector() { return typeSelector; }
    IntensitySelectionComponent& getIntensityKnob() { return intensityKnob; }
    TimingSelectionComponent& getTimingKnob() { return timingKnob; }
    RandomnessSelectionComponent& getRandomnessKnob() { return randomnessKnob; }
    GrooveDisplayComponent& getGrooveDisplay() { return grooveDisplay; }
    DragMidiComponent& getDragArea() { return dragArea; }
    // Dereferences a pointer that is set in the constructor and reset only in the destructor.
    ConsolePanelBackground& getPanelBackground() { return *panelBackground; }

private:
    TypeSelectionComponent typeSelector;
    IntensitySelectionComponent intensityKnob;
    TimingSelectionComponent timingKnob;
    RandomnessSelectionComponent randomnessKnob;
    GrooveDisplayComponent grooveDisplay;
    DragMidiComponent dragArea;
    // Declared after the controls, so these two are destroyed before them; the destructor detaches
    // the look-and-feel before that happens.
    std::unique_ptr<ConsoleLookAndFeel> lookAndFeel;
    std::unique_ptr<ConsolePanelBackground> panelBackground;
};
} // namespace audio_plugin
