#include "processor/ActiveGroove.h"

#include <algorithm>

void ActiveGroove::set(std::shared_ptr<const Groove> groove)
{
    std::lock_guard lock(mutex);
    current = std::move(groove);
    if (current != nullptr)
        kept.push_back(current);
    published.store(current.get());
    // Sequentially consistent with acquire(): if the audio thread's check of
    // `published` came before the store above, so did its announcement, and
    // the load below sees it (or a later one).
    const auto* held = heldByAudio.load();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const std::shared_ptr<const Groove>& g)
                              { return g != current && g.get() != held; }),
               kept.end());
}

std::shared_ptr<const Groove> ActiveGroove::get() const
{
    std::lock_guard lock(mutex);
    return current;
}

const Groove* ActiveGroove::acquire()
{
    const auto* groove = published.load();
    for (;;)
    {
        heldByAudio.store(groove);
        const auto* again = published.load();
        if (again == groove)
            return groove;
        groove = again;
    }
}
