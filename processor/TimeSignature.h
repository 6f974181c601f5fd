#pragma once

#include <string>

struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;
    double quarterNotesPerBar = 4.0;

    static TimeSignature fromFraction(int numerator, int denominator);

    // The tables are chosen by comparing this text ("4/4", "6/8", ...).
    std::string toString() const;

    bool operator==(const TimeSignature&) const = default;
};

inline const TimeSignature defaultTimeSignature{4, 4, 4.0};
