#pragma once

#include "groove/Groove.h"
#include "groove/GroovePool.h"

#include <memory>

// What --groove and --show-groove name: a performance file to learn from
// (an existing file wins), else a feel of the library or a groove of the
// user's pool.
struct GrooveChoice
{
    struct Result
    {
        std::shared_ptr<const Groove> groove;
        // Why there is none, as one line.
        juce::String problem;
    };

    static Result fromFile(const juce::File& file);
    static Result fromName(const juce::String& name, const GroovePool& pool = GroovePool());

    // The names --list-grooves prints: the library, then the pool.
    static juce::String listText(const GroovePool& pool = GroovePool());
};
