/*
 * Checks the groove tables and the lookups that read them. Each time signature picks a table, and
 * signatures without their own table fall back to the 4/4 tables. Table sizes and a few entries
 * are pinned. GrooveTableLookup's position normalising, nearest-key, floor-key and half-step slot
 * rules are traced with worked positions. The last test compares the nearest-key search against a
 * full scan over edge-case and random positions.
 */
#include "humanizer/DrumVelocityEvents.h"
#include "humanizer/GrooveTableLookup.h"
#include "humanizer/MonophonicCCEvents.h"
#include "humanizer/PolyphonicCCEvents.h"
#include "humanizer/TimingShiftEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(GrooveTables, SelectionByTimeSignatureText)
{
    // Tables are compared by address, so each lookup must return a reference to the single shared
    // table for that signature.
    const struct
    {
        int n, d;
        const VelocityTable* drums;
        const QuarterNoteShiftTable* take;
    } cases[] = {
        {2, 4, &DrumTwoByFourVelocityEvents::velocityDifferenceValues,
         &TimingTwoByFourShiftEvents::quarterNoteDifferenceValues},
        {3, 4, &DrumThreeByFourVelocityEvents::velocityDifferenceValues,
         &TimingThreeByFourShiftEvents::quarterNoteDifferenceValues},
        {4, 4, &DrumFourByFourVelocityEvents::velocityDifferenceValues,
         &TimingFourByFourShiftEvents::quarterNoteDifferenceValues},
        {6, 8, &DrumSixByEightVelocityEvents::velocityDifferenceValues,
         &TimingSixByEightShiftEvents::quarterNoteDifferenceValues},
        {5, 4, &DrumFourByFourVelocityEvents::velocityDifferenceValues,
         &TimingFourByFourShiftEvents::quarterNoteDifferenceValues},
        {12, 8, &DrumFourByFourVelocityEvents::velocityDifferenceValues,
         &TimingFourByFourShiftEvents::quarterNoteDifferenceValues},
        {6, 4, &DrumFourByFourVelocityEvents::velocityDifferenceValues,
         &TimingFourByFourShiftEvents::quarterNoteDifferenceValues},
    };
    // 5/4, 12/8 and 6/4 have no tables of their own and must get the 4/4 ones.
    for (const auto& c : cases)
    {
        const auto signature = TimeSignature::fromFraction(c.n, c.d);
        EXPECT_EQ(&DrumVelocityEvents::getVelocityDifferenceValues(signature), c.drums)
            << c.n << "/" << c.d;
        EXPECT_EQ(&TimingShiftEvents::getQuarterNoteDifferenceValues(signature), c.take)
            << c.n << "/" << c.d;
    }
}

TEST(GrooveTables, TableSizesAndSpotValues)
{
    // The 2/4 velocity table has 8 entries and the 6/8 one has 12. The spot values below pin one
    // entry in each kind of table.
    EXPECT_EQ(DrumTwoByFourVelocityEvents::velocityDifferenceValues.size(), 8u);
    EXPECT_EQ(DrumSixByEightVelocityEvents::velocityDifferenceValues.size(), 12u);
    EXPECT_EQ(DrumFourByFourVelocityEvents::velocityDifferenceValues.at(3.75), -23);
    EXPECT_EQ(MonophonicFourByFourCCEvents::ccDifferenceValues.at(7.5), -76);
    EXPECT_EQ(PolyphonicFourByFourCCEvents::ccDifferenceValues.at(4.0), -2);
    EXPECT_EQ(TimingSixByEightShiftEvents::shiftingDifferenceValues.at(1.5), 75);
    EXPECT_DOUBLE_EQ(TimingFourByFourShiftEvents::quarterNoteDifferenceValues.at(3.0), 0.0165);
}

TEST(GrooveTables, LookUpRules)
{
    const auto& drums = DrumFourByFourVelocityEvents::velocityDifferenceValues;
    const auto& timing = TimingFourByFourShiftEvents::shiftingDifferenceValues;
    // Normalising adds 0.015625 and wraps once by the bar length: 0.24 becomes 0.255625, and 3.99
    // becomes 4.005625 - 4 = 0.005625.
    const auto norm = [](double inBar)
    { return GrooveTableLookup::normalisePositionInBar(inBar, 4.0); };

    EXPECT_DOUBLE_EQ(norm(0.24), 0.255625);
    EXPECT_EQ(GrooveTableLookup::nearestKey(drums, norm(0.24))->first, 0.25);
    // 0.1 becomes 0.115625, which is below 0.125, the midpoint of keys 0.0 and 0.25, so 0.0 is
    // nearest. 0.109375 normalises to exactly 0.125.
    EXPECT_EQ(GrooveTableLookup::nearestKey(drums, norm(0.1))->first, 0.0);
    // exactly between 0.0 and 0.25: the smaller key wins
    EXPECT_EQ(GrooveTableLookup::nearestKey(drums, norm(0.109375))->first, 0.0);
    // the last 1/64 of the bar wraps to the bar's start
    EXPECT_NEAR(norm(3.99), 0.005625, 1e-12);
    EXPECT_EQ(GrooveTableLookup::nearestKey(drums, norm(3.99))->first, 0.0);
    EXPECT_EQ(GrooveTableLookup::floorKey(timing, norm(3.99))->first, 0.0);
    // 0.98 normalises to 0.995625, still below key 1.0, so its floor is 0.0. 0.99 becomes 1.005625
    // and reaches 1.0.
    EXPECT_EQ(GrooveTableLookup::floorKey(timing, norm(0.98))->first, 0.0);
    EXPECT_EQ(GrooveTableLookup::floorKey(timing, norm(0.99))->first, 1.0);
    // positions far past the bar (no last-bar position) wrap only once
    EXPECT_EQ(GrooveTableLookup::floorKey(timing, norm(9.0))->first, 3.0);

    const auto& cc = MonophonicFourByFourCCEvents::ccDifferenceValues;
    // A slot is keyed by its start: 1.2 and 1.0 both fall in the slot keyed 1.0, a negative
    // position clamps to the first slot, and 7.99 lies in the last slot, keyed 7.5.
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, 1.2)->first, 1.0);
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, 1.0)->first, 1.0);
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, -3.0)->first, 0.0);
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, 7.99)->first, 7.5);
    // 8.0 and NaN both give end(), so callers must check the result before dereferencing it.
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, 8.0), cc.end());
    EXPECT_EQ(GrooveTableLookup::halfStepSlotKey(cc, std::nan("")), cc.end());
}

// The nearest key is found from the two keys around p; it must be the key the
// full scan finds, ties (midpoints) and positions past the bar included.
TEST(GrooveTableLookup, NearestKeyEqualsTheFullScan)
{
    // The fixed seed makes the random positions the same on every run.
    std::mt19937 random(3);
    // In each signature the third value is the bar's length in quarter notes: 2, 3 and 4, and 3
    // for 6/8.
    for (const auto& signature : {TimeSignature{2, 4, 2.0}, TimeSignature{3, 4, 3.0},
                                  TimeSignature{4, 4, 4.0}, TimeSignature{6, 8, 3.0}})
    {
        const auto& table = DrumVelocityEvents::getVelocityDifferenceValues(signature);
        // The fixed probes cover negatives, huge values of both signs, and NaN. For each key,
        // points 0.125 either side and 1e-12 above test ties and near-misses.
        std::vector<double> positions{-1.0, 0.0, 0.125, 1e7, -1e7, std::nan("")};
        for (const auto& [key, value] : table)
            positions.insert(positions.end(), {key, key + 0.125, key - 0.125, key + 1e-12});
        // Random positions run from -1.0 to 8.9999 in steps of 0.0001, past the end of every bar.
        for (int i = 0; i < 2000; ++i)
            positions.push_back((double)(random() % 100000) / 10000.0 - 1.0);
        for (const double p : positions)
            EXPECT_EQ(GrooveTableLookup::nearestKey(table, p),
                      GrooveTableLookup::nearestKeyByScan(table, p))
                << signature.toString() << " at " << p;
    }
}
