#pragma once

#include <juce_core/juce_core.h>

// Looks at a state block before the framework's XML reader does. That reader
// recurses once per nesting level (a deep enough block overflows the stack),
// reads any size, expands entity declarations, and asserts on names that it
// accepts itself but the XML element refuses. Our blocks are small, flat,
// plain ASCII XML with ordinary names, so anything else cannot be ours.
struct StateBlockCheck
{
    static constexpr int maxBlockSize = 64 * 1024; // ours are about 250 bytes
    static constexpr int maxNesting = 16;          // ours nest 2 deep

    // Why the block is refused, or an empty string for a block worth reading.
    static juce::String findProblem(const void* data, int sizeInBytes);

    // How many of the bytes are the parameters' wrapped XML: what its length
    // field says and the text's terminating zero, when the block holds that
    // much (the rest is the take).
    static int parametersSize(const void* data, int sizeInBytes);

    // A number's text as the framework can read it: its reader overflows on
    // an exponent of ten digits or more, so such a number becomes "inf" (or
    // "-inf"), or "0" when the exponent is negative. Other text is returned
    // as it is.
    static juce::String withReadableExponent(const juce::String& text);
};
