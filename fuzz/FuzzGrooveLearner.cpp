// libFuzzer target: a MIDI file through the groove learner. A groove it
// learns must be one a state accepts back whole, and its table must print.
#include "GrooveReport.h"
#include "groove/GrooveLearner.h"
#include "groove/GrooveXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto learned = GrooveLearner::learn(data, size, "fuzz");
    if (!learned.groove)
    {
        if (learned.problem.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const auto xml = GrooveXml::toXml(*learned.groove);
    const auto back = GrooveXml::fromXml(*xml);
    if (!back.groove || !(*back.groove == *learned.groove))
        std::abort();
    (void)GrooveReport::describe(*learned.groove);
    return 0;
}
