#pragma once

#include <cstdint>
#include <random>

// An independent statement of the engine's draw, for expected values:
// keep the low bits of successive outputs until one is not above m.
inline std::uint32_t referenceDraw(std::mt19937& engine, std::uint32_t m)
{
    if (m == 0)
        return 0;
    std::uint32_t mask = 1;
    while (mask < m)
        mask = (mask << 1) | 1u;
    for (;;)
    {
        const std::uint32_t value = engine() & mask;
        if (value <= m)
            return value;
    }
}
