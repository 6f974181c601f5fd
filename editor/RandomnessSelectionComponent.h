/*
 * A knob bound to the "randomness" parameter, captioned RANDOMNESS until it is turned or hovered.
 */
#pragma once

#include "editor/ParameterKnobComponent.h"

class RandomnessSelectionComponent : public ParameterKnobComponent
{
public:
    explicit RandomnessSelectionComponent(State& sharedState)
        : ParameterKnobComponent(sharedState, "randomness", "RANDOMNESS")
    {
    }
};
