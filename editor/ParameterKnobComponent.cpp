/*
 * Implements a rotary knob bound to one parameter through a slider attachment, with a label below
 * it. Three inputs decide what the label shows: the drag callbacks set turning, mouse enter and
 * exit forwarded from the knob set pointerOnKnob, and value changes. Each of them calls
 * updateCaption, which picks either the value's text or the stored caption. Subclasses replace the
 * stored caption through setCaptionText.
 */
#include "editor/ParameterKnobComponent.h"

#include "editor/ConsoleLookAndFeel.h"

using Colours = ConsoleLookAndFeel::ConsoleColours;

ParameterKnobComponent::ParameterKnobComponent(State& sharedState, const juce::String& parameterID,
                                               const juce::String& captionText)
    : state(sharedState)
{
    addAndMakeVisible(knob);
    // The attachment takes the slider's range and value from the parameter and keeps the two in
    // step in both directions.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        state.apvts, parameterID, knob);
    knob.setSliderStyle(juce::Slider::Rotary);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // The arc runs from 1.2 pi to 2.8 pi radians, 288 degrees in all, centred on the top; true
    // stops the knob at its ends instead of wrapping.
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.2f,
                             juce::MathConstants<float>::pi * 2.8f, true);

    addAndMakeVisible(caption);
    caption.setText(captionText, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(captionFont());
    this->captionText = captionText;

    // The knobs show no number at rest; while one is turned, or the pointer
    // rests on it, its caption says where it stands.
    knob.addMouseListener(this, false);
    knob.onDragStart = [this]
    {
        turning = true;
        updateCaption();
    };
    knob.onDragEnd = [this]
    {
        turning = false;
        updateCaption();
    };
    knob.onValueChange = [this] { updateCaption(); };
}

void ParameterKnobComponent::mouseEnter(const juce::MouseEvent& e)
{
    if (e.eventComponent == &knob)
    {
        pointerOnKnob = true;
        updateCaption();
    }
}

void ParameterKnobComponent::mouseExit(const juce::MouseEvent& e)
{
    if (e.eventComponent == &knob)
    {
        pointerOnKnob = false;
        updateCaption();
    }
}

void ParameterKnobComponent::setCaptionText(const juce::String& text)
{
    captionText = text;
    updateCaption();
}

void ParameterKnobComponent::updateCaption()
{
    // Example: while the pointer hovers, the label shows the text the slider gives for its current
    // value; once both flags are false, the stored caption returns.
    caption.setText(turning || pointerOnKnob ? knob.getTextFromValue(knob.getValue()) : captionText,
                    juce::dontSendNotification);
}

// The attachment goes before the slider it is bound to.
ParameterKnobComponent::~ParameterKnobComponent()
{
    // Stops the knob calling back into this object while it is destroyed; the attachment is then
    // freed while the knob still exists.
    knob.removeMouseListener(this);
    attachment.reset();
}

juce::Font ParameterKnobComponent::captionFont()
{
    // withHeight replaces the 14-point height given first, so captions are 12 high, in bold Arial.
    return juce::Font(juce::FontOptions(14.0f, juce::Font::plain)
                          .withName("Arial")
                          .withHeight(12.0f)
                          .withStyle("Bold"));
}

void ParameterKnobComponent::paint(juce::Graphics& g)
{
    // The panel leaves out the 20-pixel caption strip and is inset 5 pixels on each side.
    const auto panel = getLocalBounds().withTrimmedBottom(20).toFloat().reduced(5.0f);
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0x4C}));
    g.fillRoundedRectangle(panel, 8.0f);
    g.setColour(Colours::highlight.withAlpha(juce::uint8{0x1A}));
    g.drawRoundedRectangle(panel, 8.0f, 1.0f);
}

void ParameterKnobComponent::resized()
{
    // The knob takes all but the bottom 20 pixels, and the caption takes those 20.
    knob.setBounds(0, 0, getWidth(), getHeight() - 20);
    caption.setBounds(0, getHeight() - 20, getWidth(), 20);
}
