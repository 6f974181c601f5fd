/*
 * Builds the built-in feels from the table of Feel rows. make turns each row into a Groove with
 * one Meter for each entry of GrooveLibrary::meters, and stepAt works out each sixteenth's accent
 * and timing from the row's accents, swing pair, backbeat and everyNote. all builds the whole list
 * on its first call and hands back that same list afterwards. find searches it by trimmed name,
 * ignoring letter case.
 */
#include "groove/GrooveLibrary.h"

#include <cmath>

namespace
{
// Velocity steps against the part's own velocity, by where a sixteenth lies.
struct Accents
{
    double downbeat, beat, offBeatEighth, sixteenth;
};

// One row of the table below; every field but name feeds stepAt.
struct Feel
{
    const char* name;
    // Two notes that share this many quarter notes (0: none), the second
    // landing at this share of it: 0.5 is straight, 2/3 a triplet swing.
    double pair;
    double second;
    // Push (negative) or pull of the backbeat (every second quarter note),
    // and of every note but the bar's first, in quarter notes.
    double backbeat;
    double everyNote;
    Accents accents;
};

// The swung set makes off-beats softer than the straight set does, so the late notes of a swing
// also sound lighter.
constexpr Accents light{6.0, 3.0, -3.0, -6.0};
constexpr Accents swung{6.0, 3.0, -5.0, -7.0};

// clang-format off
constexpr Feel feels[] = {
    // name                         pair  second  backbeat everyNote accents
    {"Straight",                    0.0,  0.50,   0.0,     0.0,      light},
    {"Swing 8ths 54%",              1.0,  0.54,   0.0,     0.0,      swung},
    {"Swing 8ths 58%",              1.0,  0.58,   0.0,     0.0,      swung},
    {"Swing 8ths 62%",              1.0,  0.62,   0.0,     0.0,      swung},
    {"Swing 8ths 66%",              1.0,  0.66,   0.0,     0.0,      swung},
    {"Swing 8ths 71%",              1.0,  0.71,   0.0,     0.0,      swung},
    {"Swing 16ths 54%",             0.5,  0.54,   0.0,     0.0,      swung},
    {"Swing 16ths 58%",             0.5,  0.58,   0.0,     0.0,      swung},
    {"Swing 16ths 62%",             0.5,  0.62,   0.0,     0.0,      swung},
    {"Swing 16ths 66%",             0.5,  0.66,   0.0,     0.0,      swung},
    {"Swing 16ths 71%",             0.5,  0.71,   0.0,     0.0,      swung},
    {"Shuffle",                     1.0,  2.0 / 3.0, 0.0,  0.0,      {8.0, 4.0, -6.0, -8.0}},
    {"Laid-back backbeat",          0.0,  0.50,   0.03,    0.0,      {6.0, 3.0, -3.0, -6.0}},
    {"Pushed",                      0.0,  0.50,   0.0,    -0.02,     {6.0, 4.0, -2.0, -4.0}},
};
// clang-format on

bool isMultipleOf(double position, double length)
{
    const double ratio = position / length;
    return std::abs(ratio - std::round(ratio)) < 1.0e-9;
}

// The accent picks the first case that fits, in this order: the bar's first sixteenth, then any
// quarter note, then any eighth, then the rest.
Groove::Step stepAt(const Feel& feel, double position)
{
    Groove::Step step;
    step.hits = 1;
    const bool onBeat = isMultipleOf(position, 1.0);
    if (juce::exactlyEqual(position, 0.0))
        step.velocity = feel.accents.downbeat;
    else if (onBeat)
        step.velocity = feel.accents.beat;
    else if (isMultipleOf(position, 0.5))
        step.velocity = feel.accents.offBeatEighth;
    else
        step.velocity = feel.accents.sixteenth;

    // The pair > 0 test comes first because isMultipleOf divides by pair; Straight has 0. For
    // "Swing 8ths 62%" (pair 1.0), position 0.5 gives (0.5 - 0.5) / 1.0 = 0, so it is delayed by
    // 0.12 quarter notes. With pair 0.5 the delayed positions are 0.25, 0.75 and so on, each by
    // 0.06.
    if (feel.pair > 0.0 && isMultipleOf(position - feel.pair / 2.0, feel.pair))
        step.timing += (feel.second - 0.5) * feel.pair;
    // Only whole positions with an odd index are moved, so in 4/4 these are 1.0 and 3.0, the
    // second and fourth quarter notes.
    if (onBeat && ((int)std::lround(position) % 2) == 1)
        step.timing += feel.backbeat;
    if (!juce::exactlyEqual(position, 0.0))
        step.timing += feel.everyNote;
    return step;
}

std::shared_ptr<const Groove> make(const Feel& feel)
{
    auto groove = std::make_shared<Groove>();
    groove->name = feel.name;
    for (const auto& [numerator, denominator] : GrooveLibrary::meters)
    {
        auto& meter = groove->meters.emplace_back();
        meter.numerator = numerator;
        meter.denominator = denominator;
        const int steps = Groove::stepsPerBar(numerator, denominator);
        for (int i = 0; i < steps; ++i)
            meter.steps.push_back(stepAt(feel, i * Groove::gridStep));
    }
    // This only checks in debug builds that the generated table passes Groove's own checks.
    jassert(groove->findProblem().isEmpty());
    return groove;
}
} // namespace

const std::vector<std::shared_ptr<const Groove>>& GrooveLibrary::all()
{
    // The local static is built once, on the first call; later calls return a reference to the
    // same vector.
    static const auto grooves = []
    {
        std::vector<std::shared_ptr<const Groove>> made;
        for (const auto& feel : feels)
            made.push_back(make(feel));
        return made;
    }();
    return grooves;
}

std::shared_ptr<const Groove> GrooveLibrary::find(const juce::String& name)
{
    // Every name in the table is non-empty, so an empty or blank name finds nothing and returns
    // null.
    for (const auto& groove : all())
        if (groove->name.equalsIgnoreCase(name.trim()))
            return groove;
    return nullptr;
}
