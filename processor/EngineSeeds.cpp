#include "processor/EngineSeeds.h"

#include <random>

// Each of the five seeds is a separate draw from one random device, in field order.
EngineSeeds EngineSeeds::fromRandomDevice()
{
    std::random_device device;
    EngineSeeds seeds;
    seeds.drumVelocity = device();
    seeds.drumTiming = device();
    seeds.monophonic = device();
    seeds.polyphonic = device();
    seeds.take = device();
    return seeds;
}
