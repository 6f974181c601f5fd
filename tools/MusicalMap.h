#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

// Tempo and time signature as a file states them, in ticks. Built in one
// pass over the sorted events; every look-up is a binary search, so a file
// with a million tempo changes costs no more than its size.
class MusicalMap
{
public:
    MusicalMap(const juce::MidiMessageSequence& sortedEvents, int ticksPerQuarterNote);

    int ticksPerQuarterNote() const { return (int)tpq; }
    double ticksToSeconds(double tick) const;
    double secondsToTicks(double seconds) const;
    double bpmAtTick(double tick) const;

    struct Signature
    {
        double tick;
        int numerator;
        int denominator;
    };
    const Signature& signatureAtTick(double tick) const;

    // Bars count from the tick of the signature in force.
    double lastBarStartPpq(double ppq) const;

    std::vector<double> distinctTempos() const;
    // How many tempo and time-signature entries the map holds.
    std::size_t size() const { return tempos.size() + signatures.size(); }
    std::vector<std::string> distinctSignatures() const;

private:
    struct Tempo
    {
        double tick;
        double seconds;
        double secondsPerQuarter;
    };

    void addTempo(double tick, double secondsPerQuarter);
    void addSignature(double tick, int numerator, int denominator);
    const Tempo& tempoAtTick(double tick) const;

    double tpq;
    std::vector<Tempo> tempos;
    std::vector<Signature> signatures;
};
