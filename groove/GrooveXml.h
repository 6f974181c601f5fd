#pragma once

#include "groove/Groove.h"

#include <memory>
#include <optional>

// A learned groove in the plug-in's state: its tables as an XML element, so
// a session opens anywhere (no path to the file it came from). What comes
// back from a state block is checked as a file would be.
struct GrooveXml
{
    static constexpr const char* tag = "GROOVE";

    static std::unique_ptr<juce::XmlElement> toXml(const Groove& groove);

    struct Result
    {
        std::optional<Groove> groove;
        juce::String problem;
    };
    static Result fromXml(const juce::XmlElement& element);
};
