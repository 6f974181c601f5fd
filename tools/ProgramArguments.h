#pragma once

#include <juce_core/juce_core.h>

// A program's arguments after its own name, read as UTF-8.
inline juce::StringArray programArguments(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    return arguments;
}
