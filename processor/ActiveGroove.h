#pragma once

#include "groove/Groove.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The learned groove in use, or none (the built-in tables). Any thread but
// the audio thread replaces it; the audio thread takes it once a block,
// without a lock or an allocation. A replaced groove is freed by a later
// replacement, or with this object, once the audio thread no longer holds
// it: the audio thread announces the groove it takes before it uses it
// (a hazard pointer), and a groove it announced is kept.
class ActiveGroove
{
public:
    ActiveGroove() = default;

    // Any thread but the audio thread. Null goes back to the built-in tables.
    void set(std::shared_ptr<const Groove> groove);
    std::shared_ptr<const Groove> get() const;

    // Audio thread: the groove for this block, valid until the next call.
    const Groove* acquire();

private:
    mutable std::mutex mutex;
    std::shared_ptr<const Groove> current;
    // Every groove the audio thread may still hold, current included.
    std::vector<std::shared_ptr<const Groove>> kept;
    std::atomic<const Groove*> published{nullptr};
    std::atomic<const Groove*> heldByAudio{nullptr};

    JUCE_DECLARE_NON_COPYABLE(ActiveGroove)
};
