#pragma once

#include "groove/Groove.h"

#include <memory>
#include <vector>

// The feels that come with the plug-in, each made from its definition (a
// swing percentage, a lay-back, a push) for every meter a song is likely to
// be in, so any part can take one without a performance to learn from.
class GrooveLibrary
{
public:
    // In the order the menus list them.
    static const std::vector<std::shared_ptr<const Groove>>& all();

    // The feel of that name (letter case ignored), or null.
    static std::shared_ptr<const Groove> find(const juce::String& name);

    // The meters every feel is made for.
    static constexpr std::pair<int, int> meters[] = {{2, 4}, {3, 4}, {4, 4}, {5, 4},
                                                     {6, 8}, {7, 8}, {9, 8}, {12, 8}};
};
