/*
 * A knob bound to the "intensity" parameter, captioned INTENSITY until it is turned or hovered.
 */
#pragma once

#include "editor/ParameterKnobComponent.h"

class IntensitySelectionComponent : public ParameterKnobComponent
{
public:
    explicit IntensitySelectionComponent(State& sharedState)
        : ParameterKnobComponent(sharedState, "intensity", "INTENSITY")
    {
    }
};
