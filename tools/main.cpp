#include "MidiRenderer.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    const auto parsed = MidiRenderer::parseArguments(arguments);
    if (parsed.help)
    {
        std::cout << MidiRenderer::helpText();
        return 0;
    }
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << parsed.error << "\n";
        return 2;
    }

    // The processor needs the message manager; its log goes where the plug-in's does.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = MidiRenderer::render(parsed.options);
    if (result.error.isNotEmpty())
    {
        std::cerr << "orvanthe-render: " << result.error << "\n";
        return 1;
    }
    std::cout << result.summary.toText();
    return 0;
}
