#pragma once

#include "editor/ParameterKnobComponent.h"

class IntensitySelectionComponent : public ParameterKnobComponent
{
public:
    explicit IntensitySelectionComponent(State& state) : ParameterKnobComponent(state, "intensity", "INTENSITY") {}
};
