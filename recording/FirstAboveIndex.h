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

private:
    std::size_t count = 0;
    std::size_t leaves = 1;
    std::vector<double> tree;
};
