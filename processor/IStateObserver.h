#pragma once

// Told on the message thread when the take or the restored settings change.
// Not owned by the State, hence no virtual destructor.
class IStateObserver
{
public:
    virtual void onStateChange() = 0;

protected:
    ~IStateObserver() = default;
};
