/*
 * Builds step tables of tempo and time signature from sorted MIDI events, and answers tick,
 * second, bpm and bar-start questions from them. Each table starts with a default entry at tick 0
 * (120 bpm, 4/4), which an event at tick 0 replaces, so neither table is ever empty. Each tempo
 * entry carries the seconds at which it starts, summed while building, so a conversion is one
 * binary search plus a linear step within that tempo.
 */
#include "MusicalMap.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
template <typename Entry>
const Entry& lastAtOrBefore(const std::vector<Entry>& entries, double tick)
{
    const auto it = std::upper_bound(entries.begin(), entries.end(), tick,
                                     [](double value, const Entry& e) { return value < e.tick; });
    return it == entries.begin() ? entries.front() : *std::prev(it);
}
} // namespace

MusicalMap::MusicalMap(const juce::MidiMessageSequence& sortedEvents, int ticksPerQuarterNote)
    : tpq(ticksPerQuarterNote)
{
    tempos.push_back({0.0, 0.0, 0.5}); // 120 bpm until the file says otherwise
    signatures.push_back({0.0, 4, 4});
    for (const auto* holder : sortedEvents)
    {
        const auto& m = holder->message;
        const double tick = m.getTimeStamp();
        if (m.isTempoMetaEvent() && m.getMetaEventLength() >= 3)
        {
            const auto* d = m.getMetaEventData();
            // The payload is a 24-bit big-endian count of microseconds per quarter, so 500000
            // becomes 0.5 seconds, or 120 bpm; zero is skipped because bpmAtTick divides by it.
            const int microseconds = (d[0] << 16) | (d[1] << 8) | d[2];
            if (microseconds > 0)
                addTempo(tick, microseconds / 1.0e6);
        }
        else if (m.isTimeSignatureMetaEvent() && m.getMetaEventLength() >= 2)
        {
            // Byte 0 is the numerator and byte 1 the power of two of the denominator, so 6/8
            // arrives as 6 and 3; a zero numerator would make the bar length zero in
            // lastBarStartPpq.
            const auto* d = m.getMetaEventData();
            // The denominator is a power of two; anything past 64 is nonsense.
            if (d[0] > 0 && d[1] <= 6)
                addSignature(tick, d[0], 1 << d[1]);
        }
    }
}

double MusicalMap::ticksToSeconds(double tick) const
{
    const auto& t = tempoAtTick(tick);
    return t.seconds + (tick - t.tick) / tpq * t.secondsPerQuarter;
}

double MusicalMap::secondsToTicks(double seconds) const
{
    // The last tempo that starts at or before this time.
    const auto it =
        std::upper_bound(tempos.begin(), tempos.end(), seconds,
                         [](double value, const Tempo& t) { return value < t.seconds; });
    const auto& current = it == tempos.begin() ? tempos.front() : *std::prev(it);
    return current.tick + (seconds - current.seconds) / current.secondsPerQuarter * tpq;
}

double MusicalMap::bpmAtTick(double tick) const
{
    return 60.0 / tempoAtTick(tick).secondsPerQuarter;
}

const MusicalMap::Signature& MusicalMap::signatureAtTick(double tick) const
{
    return lastAtOrBefore(signatures, tick);
}

double MusicalMap::lastBarStartPpq(double ppq) const
{
    const auto& s = signatureAtTick(ppq * tpq);
    const double start = s.tick / tpq;
    const double barLength = s.numerator * 4.0 / s.denominator;
    // In 6/8 a bar is 6*4/8 = 3 quarters, so from tick 0, ppq 7.5 gives floor(2.5) = 2 bars, that
    // is 6.0; the 1e-9 keeps a position a rounding error below a boundary in the bar it has
    // reached.
    return start + std::floor((ppq - start) / barLength + 1e-9) * barLength;
}

std::vector<double> MusicalMap::distinctTempos() const
{
    std::vector<double> bpms;
    std::set<double> seen;
    for (const auto& t : tempos)
    {
        const double bpm = std::round(600.0 / t.secondsPerQuarter) / 10.0;
        if (seen.insert(bpm).second)
            bpms.push_back(bpm);
    }
    return bpms;
}

std::vector<std::string> MusicalMap::distinctSignatures() const
{
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const auto& s : signatures)
    {
        const auto text = std::to_string(s.numerator) + "/" + std::to_string(s.denominator);
        if (seen.insert(text).second)
            texts.push_back(text);
    }
    return texts;
}

// Events come in tick order, so each entry follows the last one.
void MusicalMap::addTempo(double tick, double secondsPerQuarter)
{
    const auto& last = tempos.back();
    // Measured from the previous entry; when the two share a tick this equals the previous start,
    // and replacing the initial entry gives 0.
    const double seconds = last.seconds + (tick - last.tick) / tpq * last.secondsPerQuarter;
    if (juce::exactlyEqual(last.tick, tick))
        tempos.pop_back();
    tempos.push_back({tick, tempos.empty() ? 0.0 : seconds, secondsPerQuarter});
}

void MusicalMap::addSignature(double tick, int numerator, int denominator)
{
    // A later signature at the same tick replaces the earlier one, so the last one the file states
    // wins.
    if (juce::exactlyEqual(signatures.back().tick, tick))
        signatures.pop_back();
    signatures.push_back({tick, numerator, denominator});
}

const MusicalMap::Tempo& MusicalMap::tempoAtTick(double tick) const
{
    return lastAtOrBefore(tempos, tick);
}
