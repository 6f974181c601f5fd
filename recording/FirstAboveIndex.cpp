#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr double off = -std::numeric_limits<double>::infinity();
}

void FirstAboveIndex::assign(const std::vector<double>& positions)
{
    count = static_cast<int>(positions.size());
    leaves = 1;
    while (leaves < count)
        leaves *= 2;
    tree.assign(static_cast<std::size_t>(2 * leaves), off);
    std::copy(positions.begin(), positions.end(), tree.begin() + leaves);
    for (int node = leaves - 1; node >= 1; --node)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
}

int FirstAboveIndex::findFirstAbove(double value) const
{
    if (count == 0 || !(tree[1] > value))
        return -1;
    return findFrom(1, 0, leaves, value);
}

int FirstAboveIndex::findFrom(int node, int nodeBegin, int nodeEnd, double value) const
{
    // Descend to the leftmost leaf above value; the caller checked this node.
    while (node < leaves)
    {
        const int middle = (nodeBegin + nodeEnd) / 2;
        if (tree[2 * node] > value)
        {
            node = 2 * node;
            nodeEnd = middle;
        }
        else
        {
            node = 2 * node + 1;
            nodeBegin = middle;
        }
    }
    return node - leaves;
}

void FirstAboveIndex::disable(int index)
{
    int node = index + leaves;
    tree[node] = off;
    for (node /= 2; node >= 1; node /= 2)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
}
