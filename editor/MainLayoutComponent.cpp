/*
 * Builds the editor's one panel and lays it out. Each control is constructed from the processor's
 * shared state, and the look-and-feel is set on this component, so the children draw with it
 * unless they set their own. resized stacks everything with a wrapping flexbox. The faceplate is
 * added first so it is drawn under the controls. The destructor detaches and frees the
 * look-and-feel while the member controls still exist.
 */
#include "editor/MainLayoutComponent.h"

#include "processor/PluginProcessor.h"

namespace audio_plugin
{
MainLayoutComponent::MainLayoutComponent(AudioPluginAudioProcessor& processor)
    : typeSelector(processor.getState()), intensityKnob(processor.getState()),
      timingKnob(processor.getState()), randomnessKnob(processor.getState()),
      grooveDisplay(processor.getState()), dragArea(processor.getState())
{
    lookAndFeel = std::make_unique<ConsoleLookAndFeel>();
    panelBackground = std::make_unique<ConsolePanelBackground>();
    setLookAndFeel(lookAndFeel.get());

    // Back to front.
    addAndMakeVisible(*panelBackground);
    addAndMakeVisible(typeSelector);
    addAndMakeVisible(grooveDisplay);
    addAndMakeVisible(intensityKnob);
    addAndMakeVisible(timingKnob);
    addAndMakeVisible(randomnessKnob);
    addAndMakeVisible(dragArea);
}

MainLayoutComponent::~MainLayoutComponent()
{
    // Detach the look-and-feel before it is deleted.
    setLookAndFeel(nullptr);
    panelBackground.reset();
    lookAndFeel.reset();
}

void MainLayoutComponent::resized()
{
    // The faceplate takes the whole area, beneath the flex layout.
    panelBackground->setBounds(getLocalBounds());

    const float width = (float)getWidth();
    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::flexStart;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::center;

    // A minimum width equal to the full width puts the selector, the groove line and the drag area
    // each on a row of their own.
    flex.items.add(
        juce::FlexItem(typeSelector).withMinWidth(width).withMinHeight(75.0f).withMargin(16.0f));
    flex.items.add(juce::FlexItem(grooveDisplay).withMinWidth(width).withMinHeight(40.0f));
    // The three 100-pixel knobs share one row when the width allows it (300 of 400 pixels here),
    // each with a 32-pixel bottom margin.
    for (juce::Component* knob :
         {static_cast<juce::Component*>(&intensityKnob), static_cast<juce::Component*>(&timingKnob),
          static_cast<juce::Component*>(&randomnessKnob)})
        flex.items.add(juce::FlexItem(*knob).withMinWidth(100.0f).withMinHeight(100.0f).withMargin(
            juce::FlexItem::Margin(0.0f, 0.0f, 32.0f, 0.0f)));
    flex.items.add(juce::FlexItem(dragArea).withMinWidth(width).withMinHeight(75.0f));

    flex.performLayout(getLocalBounds().toFloat());
}
} // namespace audio_plugin
