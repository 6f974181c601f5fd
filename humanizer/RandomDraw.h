#pragma once

#include <bit>
#include <cstdint>
#include <random>

// The engine's draws, made explicitly: standard distributions differ between
// libraries, and results must be the same everywhere.
struct RandomDraw
{
    // u in [0, m] by masking and rejection; m == 0 leaves the engine untouched.
    static std::uint32_t uniformUpTo(std::mt19937& engine, std::uint32_t m)
    {
        if (m == 0)
            return 0;
        const int bits = 32 - std::countl_zero(m);
        const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
        for (;;)
        {
            const auto value = static_cast<std::uint32_t>(engine()) & mask;
            if (value <= m)
                return value;
        }
    }

    // u = (a + b * 2^32) * 2^-64 from two successive outputs a, b.
    static double unitInterval(std::mt19937& engine)
    {
        const double a = static_cast<double>(engine());
        const double b = static_cast<double>(engine());
        return (a + b * 4294967296.0) * 0x1p-64;
    }
};
