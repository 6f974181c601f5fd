#pragma once

#include "editor/ParameterKnobComponent.h"

class RandomnessSelectionComponent : public ParameterKnobComponent
{
public:
    explicit RandomnessSelectionComponent(State& state) : ParameterKnobComponent(state, "randomness", "RANDOMNESS") {}
};
