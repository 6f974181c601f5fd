#pragma once

#include <juce_core/juce_core.h>

// A file of tests/data: inputs that once broke the product, kept as they were
// found.
inline juce::File testData(const char* name)
{
    return juce::File(ORVANTHE_TEST_DATA_DIR).getChildFile(name);
}
