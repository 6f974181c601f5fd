/*
 * Turns a Groove into a GROOVE element and back again. toXml writes the name and bpm, plus one
 * METER child per meter whose steps attribute is a flat, space-separated run of hits, velocity and
 * timing triples. Numbers go through to_chars and from_chars, so they read back exactly whatever
 * the locale. fromXml reads the same layout, checking the tempo, the meter count, each meter's
 * bounds, its step count and each hit count as it goes, then leaves the rest to
 * Groove::findProblem. Any failure returns no groove together with a reason.
 */
#include "groove/GrooveXml.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
// Shortest text that reads back as the same number, whatever the locale.
juce::String numberText(double value)
{
    // 32 characters hold the longest shortest-form double with room to spare.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    // to_chars writes no terminating zero, so the length is passed explicitly.
    return juce::String(text, (std::size_t)(end - text));
}

// Skips spaces only (not tabs), reads one number and moves at past it. For "1 -3.5", a first call
// yields 1 with at = 1, and a second yields -3.5 with at = 6.
bool readNumber(const std::string& text, std::size_t& at, double& value)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    const auto* begin = text.data() + at;
    const auto* end = text.data() + text.size();
    const auto read = std::from_chars(begin, end, value);
    if (read.ec != std::errc() || read.ptr == begin)
        return false;
    at = (std::size_t)(read.ptr - text.data());
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> GrooveXml::toXml(const Groove& groove)
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    element->setAttribute("name", groove.name);
    element->setAttribute("bpm", numberText(groove.bpm));
    for (const auto& meter : groove.meters)
    {
        auto* child = element->createNewChildElement("METER");
        child->setAttribute("numerator", meter.numerator);
        child->setAttribute("denominator", meter.denominator);
        juce::StringArray steps;
        for (const auto& step : meter.steps)
            steps.add(juce::String(step.hits) + " " + numberText(step.velocity) + " " +
                      numberText(step.timing));
        child->setAttribute("steps", steps.joinIntoString(" "));
    }
    return element;
}

GrooveXml::Result GrooveXml::fromXml(const juce::XmlElement& element)
{
    const auto refuse = [](const juce::String& problem) { return Result{std::nullopt, problem}; };
    Groove groove;
    groove.name = element.getStringAttribute("name");
    const auto bpmText = element.getStringAttribute("bpm").toStdString();
    std::size_t at = 0;
    // Requiring at to reach the end rejects trailing text, so "120bpm", "120 " and an empty tempo
    // are all refused.
    if (!readNumber(bpmText, at, groove.bpm) || at != bpmText.size())
        return refuse("its tempo is not a number");
    // Children are counted before any is read, so an oversized element is refused without parsing
    // its meters.
    if (element.getNumChildElements() > Groove::maxMeters)
        return refuse("it holds more than " + juce::String(Groove::maxMeters) + " meters");
    for (const auto* child : element.getChildIterator())
    {
        if (!child->hasTagName("METER"))
            return refuse("it holds an element that is not a meter");
        Groove::Meter meter;
        meter.numerator = child->getIntAttribute("numerator");
        meter.denominator = child->getIntAttribute("denominator");
        // The bounds are checked before stepsPerBar is ever given the meter.
        if (meter.numerator < 1 || meter.numerator > Groove::maxNumerator ||
            meter.denominator < 1 || meter.denominator > Groove::maxDenominator)
            return refuse("it holds a meter a groove cannot hold");
        const auto expected = Groove::stepsPerBar(meter.numerator, meter.denominator);
        const auto text = child->getStringAttribute("steps").toStdString();
        at = 0;
        for (;;)
        {
            while (at < text.size() && text[at] == ' ')
                ++at;
            if (at == text.size())
                break;
            // This runs before each new triple is read, so an extra step is refused as soon as it
            // begins.
            if ((int)meter.steps.size() == expected)
                return refuse("a meter holds too many steps");
            // Hits are read as a double so a fraction, an out-of-range value or NaN (which fails
            // the >= test) is refused before the int cast.
            double hits = 0.0;
            Groove::Step step;
            if (!readNumber(text, at, hits) || !readNumber(text, at, step.velocity) ||
                !readNumber(text, at, step.timing) || !(hits >= 0.0 && hits <= Groove::maxHits) ||
                !juce::exactlyEqual(hits, std::floor(hits)))
                return refuse("a meter holds a step that is not three numbers");
            step.hits = (int)hits;
            meter.steps.push_back(step);
        }
        groove.meters.push_back(std::move(meter));
    }
    if (const auto problem = groove.findProblem(); problem.isNotEmpty())
        return refuse(problem);
    return {std::move(groove), {}};
}
