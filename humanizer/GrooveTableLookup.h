#pragma once

#include "processor/TimeSignature.h"

#include <iterator>
#include <map>

// Selection of a table by time signature and the three ways a table is read.
struct GrooveTableLookup
{
    // An event played up to 1/64 of a quarter note early counts as on the
    // following grid point; a position past the bar wraps once.
    static constexpr double lookAhead = 0.015625;

    static double normalisePositionInBar(double positionInBar, double quarterNotesPerBar)
    {
        double p = positionInBar + lookAhead;
        if (!(p < quarterNotesPerBar))
            p -= quarterNotesPerBar;
        return p;
    }

    // The signature's text matched against "2/4", "3/4", "4/4", "6/8";
    // anything else uses 4/4. Comparing the two numbers gives the same answer
    // as comparing the text, without building a string for every note.
    template <typename Table>
    static const Table& select(const TimeSignature& signature, const Table& twoByFour,
                               const Table& threeByFour, const Table& fourByFour,
                               const Table& sixByEight)
    {
        const auto is = [&signature](int n, int d)
        { return signature.numerator == n && signature.denominator == d; };
        if (is(2, 4))
            return twoByFour;
        if (is(3, 4))
            return threeByFour;
        if (is(6, 8))
            return sixByEight;
        return fourByFour;
    }

    // Smallest distance; ties go to the smaller key.
    template <typename Table>
    static typename Table::const_iterator nearestKey(const Table& table, double p)
    {
        // Only the keys either side of p can be nearest. Far outside any bar,
        // distances round to ties, which the full scan settles its own way.
        if (!(p > -1.0e6 && p < 1.0e6))
            return nearestKeyByScan(table, p);
        const auto above = table.lower_bound(p);
        if (above == table.begin())
            return above;
        const auto below = std::prev(above);
        if (above == table.end())
            return below;
        return (above->first - p) < (p - below->first) ? above : below;
    }

    template <typename Table>
    static typename Table::const_iterator nearestKeyByScan(const Table& table, double p)
    {
        auto best = table.end();
        double bestDistance = 0.0;
        for (auto it = table.begin(); it != table.end(); ++it)
        {
            const double distance = it->first > p ? it->first - p : p - it->first;
            if (best == table.end() || distance < bestDistance)
            {
                best = it;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Largest key not greater than p; end() when none.
    template <typename Table>
    static typename Table::const_iterator floorKey(const Table& table, double p)
    {
        auto result = table.end();
        for (auto it = table.begin(); it != table.end() && it->first <= p; ++it)
            result = it;
        return result;
    }

    // First key k with k + 0.5 > x; end() when none (and for NaN).
    template <typename Table>
    static typename Table::const_iterator halfStepSlotKey(const Table& table, double x)
    {
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->first + 0.5 > x)
                return it;
        return table.end();
    }
};
