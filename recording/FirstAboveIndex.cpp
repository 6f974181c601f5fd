/*
 * Keeps a max tree over the positions, padded to a power of two. The leaves hold the positions,
 * and each inner node holds its children's maximum. Disabling an entry sets its leaf to minus
 * infinity and refreshes its ancestors.
 */
#include "recording/FirstAboveIndex.h"

#include <algorithm>
#include <limits>

namespace
{
// Marks padding and disabled leaves: no value lies below it, so they never count as above.
constexpr double off = -std::numeric_limits<double>::infinity();
}

void FirstAboveIndex::assign(const std::vector<double>& positions)
{
    count = positions.size();
    leaves = 1;
    while (leaves < count)
        leaves *= 2;
    tree.assign(2 * leaves, off);
    std::copy(positions.begin(), positions.end(),
              tree.begin() + static_cast<std::ptrdiff_t>(leaves));
    for (std::size_t node = leaves - 1; node >= 1; --node)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
}

int FirstAboveIndex::findFirstAbove(double value) const
{
    if (count == 0 || !(tree[1] > value))
        return -1;
    // Descend to the leftmost leaf above value.
    std::size_t node = 1;
    while (node < leaves)
        node = tree[2 * node] > value ? 2 * node : 2 * node + 1;
    return static_cast<int>(node - leaves);
}

void FirstAboveIndex::disable(int index)
{
    std::size_t node = static_cast<std::size_t>(index) + leaves;
    tree[node] = off;
    for (node /= 2; node >= 1; node /= 2)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
}
