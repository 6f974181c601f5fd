/*
 * Gives the editor a dark console look: a fixed palette, copied onto standard JUCE colour IDs in
 * the constructor, and custom drawing for buttons, labels and rotary knobs. Buttons and knobs
 * share drawMetallicGradient, a vertical rounded fill whose stops depend on whether the surface is
 * raised or sunken. Labels take their text colour from the palette, not from the label's own text
 * colour ID, and are dimmed when the label or any parent is disabled.
 */
#include "editor/ConsoleLookAndFeel.h"

using Colours = ConsoleLookAndFeel::ConsoleColours;

// The draw methods below read these constants directly, so setting a colour ID on a button or
// slider does not restyle what this class draws for it.
const juce::Colour Colours::panelBackground{0xFF2A2A2A};
const juce::Colour Colours::knobBody{0xFF4A4A4A};
const juce::Colour Colours::knobRing{0xFF8C8C8C};
const juce::Colour Colours::knobPointer{0xFFFFAA00};
const juce::Colour Colours::buttonPressed{0xFF007ACC};
const juce::Colour Colours::buttonUnpressed{0xFF505050};
const juce::Colour Colours::buttonText{0xFFE0E0E0};
const juce::Colour Colours::labelText{0xFFC0C0C0};
const juce::Colour Colours::dragAreaBackground{0xFF1A1A1A};
const juce::Colour Colours::dragAreaBorder{0xFF666666};
const juce::Colour Colours::metallic{0xFF6A6A6A};
const juce::Colour Colours::shadow{0xFF0F0F0F};
const juce::Colour Colours::highlight{0xFF9A9A9A};

ConsoleLookAndFeel::ConsoleLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, Colours::panelBackground);
    setColour(juce::Slider::rotarySliderFillColourId, Colours::knobPointer);
    setColour(juce::Slider::rotarySliderOutlineColourId, Colours::knobRing);
    setColour(juce::Slider::backgroundColourId, Colours::knobBody);
    setColour(juce::TextButton::buttonColourId, Colours::buttonUnpressed);
    setColour(juce::TextButton::textColourOffId, Colours::buttonText);
    setColour(juce::Label::textColourId, Colours::labelText);
}

ConsoleLookAndFeel::~ConsoleLookAndFeel() = default;

void ConsoleLookAndFeel::drawMetallicGradient(juce::Graphics& g, juce::Rectangle<float> area,
                                              juce::Colour baseColour, bool raised)
{
    // The gradient runs from the top to the bottom of the area; the constructor's placeholder
    // colours are removed by clearColours, so only the stops added below remain.
    juce::ColourGradient gradient(juce::Colour(), area.getX(), area.getY(), juce::Colour(),
                                  area.getX(), area.getBottom(), false);
    gradient.clearColours();
    // Raised gets a bright top edge fading to a dark bottom over four stops; sunken uses two stops
    // from dark to light, so the surface looks pressed in.
    if (raised)
    {
        gradient.addColour(0.0, baseColour.brighter(0.4f));
        gradient.addColour(0.1, baseColour.brighter(0.2f));
        gradient.addColour(0.9, baseColour.darker(0.1f));
        gradient.addColour(1.0, baseColour.darker(0.3f));
    }
    else
    {
        gradient.addColour(0.0, baseColour.darker(0.3f));
        gradient.addColour(1.0, baseColour.brighter(0.2f));
    }
    g.setGradientFill(gradient);
    g.fillRoundedRectangle(area, 6.0f);
}

void ConsoleLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // Inset by one pixel so the one-pixel outline stays inside the component's bounds.
    const auto r = button.getLocalBounds().toFloat().reduced(1.0f);
    // A toggled-on button keeps the pressed colour while released, but its gradient is sunken only
    // while held down. The colour the button passes in is ignored.
    const auto base = (button.getToggleState() || shouldDrawButtonAsDown)
                          ? Colours::buttonPressed
                          : Colours::buttonUnpressed;
    drawMetallicGradient(g, r, base, !shouldDrawButtonAsDown);

    g.setColour(Colours::knobRing);
    g.drawRoundedRectangle(r, 6.0f, 1.0f);

    if (shouldDrawButtonAsHighlighted)
    {
        // An alpha of 0x4C gives a faint hover wash, inset 2 px inside the outline.
        g.setColour(Colours::highlight.withAlpha(juce::uint8{0x4C}));
        g.fillRoundedRectangle(r.reduced(2.0f), 4.0f);
    }
}

void ConsoleLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // The label counts as disabled if it or any ancestor is disabled, walking up to the top-level
    // component.
    bool enabled = true;
    for (auto* c = static_cast<juce::Component*>(&label); c != nullptr; c = c->getParentComponent())
        enabled = enabled && c->isEnabled();

    // While the label is being edited its text is not drawn here.
    if (!label.isBeingEdited())
    {
        const float alpha = enabled ? 1.0f : 0.5f;
        const auto font = getLabelFont(label);
        g.setColour(Colours::labelText.withMultipliedAlpha(alpha));
        g.setFont(font);

        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // Allows as many lines as fit: a 40 px tall text area with a 14 px font gives 2 lines, and
        // never fewer than 1.
        g.drawFittedText(label.getText(), textArea, label.getJustificationType(),
                         juce::jmax(1, (int)((float)textArea.getHeight() / font.getHeight())),
                         label.getMinimumHorizontalScale());

        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (enabled)
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }

    g.drawRect(label.getLocalBounds());
}

void ConsoleLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    const auto area =
        juce::Rectangle<float>((float)x, (float)y, (float)width, (float)height).reduced(2.0f);
    // 85% of half the shorter side: a 100 by 60 slider gives a 96 by 56 area and a radius of 23.8.
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.5f * 0.85f;
    const auto centre = area.getCentre();
    const auto knob = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);

    drawMetallicGradient(g, knob, Colours::knobBody, true);

    juce::Path ring;
    ring.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle,
                       true);
    g.setColour(Colours::knobRing);
    g.strokePath(ring, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));

    // Subtracting halfPi turns JUCE's angle, where 0 points up and angles grow clockwise, into the
    // cos/sin convention; at angle 0 the dot sits straight above the centre, 75% of the radius
    // out.
    const float angle =
        rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const juce::Point<float> point(
        centre.x + 0.75f * radius * std::cos(angle - juce::MathConstants<float>::halfPi),
        centre.y + 0.75f * radius * std::sin(angle - juce::MathConstants<float>::halfPi));
    g.setColour(Colours::knobPointer);
    g.fillEllipse(point.x - 4.0f, point.y - 4.0f, 8.0f, 8.0f);
    g.setColour(Colours::knobPointer.brighter(0.3f));
    g.fillEllipse(point.x - 3.0f, point.y - 3.0f, 4.0f, 4.0f);

    // A light ring just inside the knob's edge and a dark one just outside; jmax keeps the sizes
    // non-negative on very small knobs.
    g.setColour(Colours::highlight.withAlpha(juce::uint8{0x80}));
    g.drawEllipse(knob.getX() + 1.0f, knob.getY() + 1.0f, juce::jmax(0.0f, 2 * radius - 2.0f),
                  juce::jmax(0.0f, 2 * radius - 2.0f), 1.0f);
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0xCC}));
    g.drawEllipse(knob.getX() - 1.0f, knob.getY() - 1.0f, juce::jmax(0.0f, 2 * radius + 2.0f),
                  juce::jmax(0.0f, 2 * radius + 2.0f), 1.0f);
}
