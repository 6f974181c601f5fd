#pragma once

#include "editor/ParameterKnobComponent.h"

class TimingSelectionComponent : public ParameterKnobComponent
{
public:
    explicit TimingSelectionComponent(State& state) : ParameterKnobComponent(state, "timing", "TIMING") {}
};
