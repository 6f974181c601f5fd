/*
 * Produces a cyclic expression value per block for polyphonic parts. The block's position within
 * the cycle picks a half-step slot of the current signature's table, whose values rise towards −2
 * midway and fall back. The cycle restarts on a transport jump, a signature change, or once it
 * passes the table's last slot. The last position, last block length and signature text are kept
 * between calls to detect these, and a random offset is redrawn at each restart.
 */
#include "humanizer/PolyphonicCCEvents.h"

#include "humanizer/GrooveTableLookup.h"
#include "humanizer/RandomDraw.h"
#include "processor/State.h"

#include <algorithm>
#include <cmath>

// clang-format off
const CCTable PolyphonicTwoByFourCCEvents::ccDifferenceValues {
    {0.0, -17}, {0.5, -12}, {1.0,  -7}, {1.5,  -2}, {2.0,  -2}, {2.5,  -7}, {3.0, -12}, {3.5, -17},
};
const CCTable PolyphonicThreeByFourCCEvents::ccDifferenceValues {
    {0.0, -27}, {0.5, -22}, {1.0, -17}, {1.5, -12}, {2.0,  -7}, {2.5,  -2},
    {3.0,  -2}, {3.5,  -7}, {4.0, -12}, {4.5, -17}, {5.0, -22}, {5.5, -27},
};
const CCTable PolyphonicFourByFourCCEvents::ccDifferenceValues {
    {0.0, -37}, {0.5, -32}, {1.0, -27}, {1.5, -22}, {2.0, -17}, {2.5, -12}, {3.0,  -7}, {3.5,  -2},
    {4.0,  -2}, {4.5,  -7}, {5.0, -12}, {5.5, -17}, {6.0, -22}, {6.5, -27}, {7.0, -32}, {7.5, -37},
};
const CCTable PolyphonicSixByEightCCEvents::ccDifferenceValues {
    {0.0, -27}, {0.5, -22}, {1.0, -17}, {1.5, -12}, {2.0,  -7}, {2.5,  -2},
    {3.0,  -2}, {3.5,  -7}, {4.0, -12}, {4.5, -17}, {5.0, -22}, {5.5, -27},
};
// clang-format on

PolyphonicCCEvents::PolyphonicCCEvents(State& sharedState, std::uint32_t seed)
    : state(sharedState), generator(seed), lastTimeSignature(sharedState.timeSignature.toString())
{
}

const CCTable& PolyphonicCCEvents::getCCDifferenceValues() const
{
    // Any signature other than 2/4, 3/4 and 6/8 uses the 4/4 table.
    return GrooveTableLookup::select(state.timeSignature,
                                     PolyphonicTwoByFourCCEvents::ccDifferenceValues,
                                     PolyphonicThreeByFourCCEvents::ccDifferenceValues,
                                     PolyphonicFourByFourCCEvents::ccDifferenceValues,
                                     PolyphonicSixByEightCCEvents::ccDifferenceValues);
}

std::optional<std::uint8_t> PolyphonicCCEvents::getValueForBlock(double cur, int numSamples)
{
    const auto& table = getCCDifferenceValues();

    // Compare with where the previous block says the transport should be now,
    // so blocks of 0.1 quarter notes or more do not count as jumps.
    const double expected = lastPosition + lastBlockLength;
    // If the last block started at 4.0 and lasted 0.05, expected is 4.05. A cur of 4.3 is 0.25
    // away, so the cycle restarts.
    if (std::abs(cur - expected) >= 0.1)
        cycleStart = cur;

    const auto text = state.timeSignature.toString();
    // The text comparison catches any change, even one that keeps the same table.
    if (text != lastTimeSignature)
    {
        cycleStart = cur;
        lastTimeSignature = text;
    }

    double rel = cur - cycleStart;
    // In 4/4 the last key is 7.5, so the cycle spans 8 quarter notes and rel 8.0 restarts it.
    if (rel >= std::prev(table.end())->first + 0.5)
    {
        cycleStart = cur;
        rel = 0.0;
    }

    // rel is exactly 0 only on a block that starts a cycle, so one offset holds for the whole
    // cycle.
    if (juce::exactlyEqual(rel, 0.0))
    {
        const auto width = static_cast<std::uint32_t>(state.randomness->load() * 8.0f);
        randomOffset = static_cast<std::int8_t>(RandomDraw::uniformUpTo(generator, width));
    }

    lastPosition = cur;
    // The block's length in quarter notes: 512 samples at 48000 Hz and 120 bpm give about 0.0213.
    lastBlockLength = numSamples / state.sampleRate * state.bpm / 60.0;

    const auto key = GrooveTableLookup::halfStepSlotKey(table, rel);
    // After the wrap above, any rel that is not NaN finds a slot, so only NaN gives no message.
    if (key == table.end())
        return std::nullopt;

    // In 4/4 at rel 3.6, key 3.5 gives −2. At Intensity 2, the value is 127 − 4 − randomOffset.
    const int value = 127 +
                      static_cast<int>(static_cast<float>(key->second) * state.intensity->load()) -
                      randomOffset;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}
