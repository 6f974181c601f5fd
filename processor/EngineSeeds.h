#pragma once

#include <cstdint>

// Seeds of the five random engines. The product reads them from the system's
// random device once; tests pass fixed ones to get exact values.
struct EngineSeeds
{
    std::uint32_t drumVelocity = 0;
    std::uint32_t drumTiming = 0;
    std::uint32_t monophonic = 0;
    std::uint32_t polyphonic = 0;
    std::uint32_t take = 0;

    static EngineSeeds fromRandomDevice();
};
