#pragma once

#include "editor/ParameterKnobComponent.h"

class TimingSelectionComponent : public ParameterKnobComponent
{
public:
    explicit TimingSelectionComponent(State& sharedState)
        : ParameterKnobComponent(sharedState, "timing", "TIMING")
    {
    }
};
