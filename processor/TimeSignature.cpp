/*
 * Builds time signatures with their bar length in quarter notes (6/8 gives 3.0) and their "n/d"
 * text.
 */
#include "processor/TimeSignature.h"

TimeSignature TimeSignature::fromFraction(int numerator, int denominator)
{
    return {numerator, denominator, numerator * (4.0 / denominator)};
}

std::string TimeSignature::toString() const
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}
