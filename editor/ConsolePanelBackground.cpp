/*
 * Paints the faceplate in layers, each drawn over the last: a vertical gradient, brushed-metal
 * lines, a two-tone bevelled frame, four screw heads and two columns of vent slots. Every position
 * is worked out from the component's current width and height, so the plate follows any size it is
 * given.
 */
#include "editor/ConsolePanelBackground.h"

#include "editor/ConsoleLookAndFeel.h"

using Colours = ConsoleLookAndFeel::ConsoleColours;

ConsolePanelBackground::ConsolePanelBackground()
{
    // Neither the panel nor any child of it takes mouse clicks, so hit testing passes over it.
    setInterceptsMouseClicks(false, false);
}

ConsolePanelBackground::~ConsolePanelBackground() = default;

void ConsolePanelBackground::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();

    g.fillAll(Colours::panelBackground);
    // The gradient runs from 10% brighter at the top edge to 10% darker at y = h.
    g.setGradientFill(juce::ColourGradient(Colours::panelBackground.brighter(0.1f), 0.0f, 0.0f,
                                           Colours::panelBackground.darker(0.1f), 0.0f, h, false));
    g.fillAll();

    g.setColour(Colours::metallic.withAlpha(juce::uint8{0x1A}));
    // One faint line on every second pixel row; a zero width draws nothing, and a zero height
    // never enters the loop.
    if (w > 0.0f)
        for (int y = 0; (float)y < h; y += 2)
            g.drawHorizontalLine(y, 0.0f, w);

    // A dark two-pixel frame, then a light one-pixel frame inset by one pixel, gives the bevel;
    // jmax keeps the inset size from going negative below 2 px.
    g.setColour(Colours::shadow.withAlpha(juce::uint8{0x80}));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, w, h), 2.0f);
    g.setColour(Colours::highlight.withAlpha(juce::uint8{0x33}));
    g.drawRect(
        juce::Rectangle<float>(1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f)),
        1.0f);

    // Each screw is 8 px wide, so w - 16 leaves the same 8 px margin on the right as on the left;
    // the two lines through x + 4 and y + 4 cross at its centre.
    const juce::Point<float> screws[] = {
        {8.0f, 8.0f}, {w - 16.0f, 8.0f}, {8.0f, h - 16.0f}, {w - 16.0f, h - 16.0f}};
    for (const auto s : screws)
    {
        g.setColour(Colours::metallic);
        g.fillEllipse(s.x, s.y, 8.0f, 8.0f);
        g.setColour(Colours::highlight.withAlpha(juce::uint8{0x99}));
        g.fillEllipse(s.x + 1.0f, s.y + 1.0f, 6.0f, 6.0f);
        g.setColour(Colours::shadow);
        g.drawLine(s.x + 2.0f, s.y + 4.0f, s.x + 6.0f, s.y + 4.0f, 1.0f);
        g.drawLine(s.x + 4.0f, s.y + 2.0f, s.x + 4.0f, s.y + 6.0f, 1.0f);
    }

    // Three 40 x 6 slots, 8 px apart, start at 30% of the height, e.g. y = 60, 68 and 76 when h =
    // 200; the second column at w - 50 ends 10 px from the right edge.
    const float slotTop = 0.3f * h;
    for (const float x : {10.0f, w - 50.0f})
        for (int i = 0; i < 3; ++i)
        {
            const juce::Rectangle<float> slot(x, slotTop + 8.0f * (float)i, 40.0f, 6.0f);
            g.setColour(Colours::shadow.withAlpha(juce::uint8{0x4C}));
            g.fillRoundedRectangle(slot, 2.0f);
            g.setColour(Colours::highlight.withAlpha(juce::uint8{0x1A}));
            g.drawRoundedRectangle(slot, 2.0f, 1.0f);
        }
}
