/*
 * A JUCE LookAndFeel_V4 subclass that overrides how button backgrounds, labels and rotary sliders
 * are drawn. It also holds the console palette as static colours. The panel background, drag strip
 * and groove display read that palette directly through the ConsoleColours alias.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark brushed-metal console look shared by every control of the editor.
class ConsoleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The colours are static members, so components paint with the same palette without holding a
    // ConsoleLookAndFeel instance.
    struct ConsoleColours
    {
        static const juce::Colour panelBackground;
        static const juce::Colour knobBody;
        static const juce::Colour knobRing;
        static const juce::Colour knobPointer;
        static const juce::Colour buttonPressed;
        static const juce::Colour buttonUnpressed;
        static const juce::Colour buttonText;
        static const juce::Colour labelText;
        static const juce::Colour dragAreaBackground;
        static const juce::Colour dragAreaBorder;
        static const juce::Colour metallic;
        static const juce::Colour shadow;
        static const juce::Colour highlight;
    };

    ConsoleLookAndFeel();
    ~ConsoleLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;

    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    // The slider's value arrives as sliderPosProportional, from 0 to 1, and is drawn between
    // rotaryStartAngle and rotaryEndAngle.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                          juce::Slider& slider) override;

    // A metal plate: lit from above when raised, from below when pressed.
    static void drawMetallicGradient(juce::Graphics& g, juce::Rectangle<float> area,
                                     juce::Colour baseColour, bool raised);
};
