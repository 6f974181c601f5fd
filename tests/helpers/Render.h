#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component (and its children) into an image, without a display.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

inline bool isBluish(juce::Colour c)
{
    return c.getBlue() > c.getRed() + 40 && c.getBlue() > c.getGreen();
}

inline bool isOrange(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 80;
}
