#pragma once

#include <vector>

// Over a list of positions in list order: finds the first entry whose
// position is strictly above a value, skipping entries that were switched
// off, in logarithmic time (a max segment tree).
class FirstAboveIndex
{
public:
    void assign(const std::vector<double>& positions);

    // List index of the first enabled entry above value, or -1.
    int findFirstAbove(double value) const;

    void disable(int index);

    bool empty() const { return count == 0; }

private:
    int findFrom(int node, int nodeBegin, int nodeEnd, double value) const;

    int count = 0;
    int leaves = 1;
    std::vector<double> tree;
};
