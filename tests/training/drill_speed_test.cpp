// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The drill weights and the adaptive speed of the item rounds, as tables of cases.

#include <gtest/gtest.h>

#include <map>

#include "training/adaptive_speed.h"
#include "training/copy_alignment.h"
#include "training/drill_weights.h"

namespace keylark {
namespace {

CopyScore Scored(const std::u32string& sent, const std::u32string& copied) {
    return ScoreCopy(AlignCopy(sent, copied));
}

TEST(DrillWeights, FollowTheRecentRounds) {
    const struct {
        const char* what;
        std::vector<CopyScore> recent;
        char32_t newest;
        std::vector<double> expected;  // for k, m, u
    } cases[] = {
        // Nothing heard yet: every miss share is 1/2, so all weigh 1 + 4 · 0.5.
        {"no rounds", {}, 0, {3, 3, 3}},
        {"no rounds, u newest", {}, U'u', {3, 3, 4}},
        // k 4 of 4: (0 + 1) / 6; m 0 of 4: 5 / 6, and every confusion is m → k (4 of 4).
        {"m always copied as k",
         {Scored(U"kkkkmmmm", U"kkkkkkkk")},
         0,
         {1 + 4.0 / 6 + 2, 1 + 20.0 / 6 + 2, 3}},
        // All right: (0 + 1) / (n + 2).
        {"all right", {Scored(U"kmu", U"kmu"), Scored(U"kmu", U"kmu")}, 0, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        const std::vector<double> w = DrillWeights(U"kmu", c.recent, c.newest);
        ASSERT_EQ(w.size(), 3u) << c.what;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(w[i], c.expected[i]) << c.what << i;
    }
}

TEST(DrillWeights, OnlyTheLastTenRoundsCountAndTheBoundsHold) {
    // Eleven old rounds of m missed, then ten of m right: the old ones no longer count.
    std::vector<CopyScore> recent(11, Scored(U"mmmmm", U"kkkkk"));
    for (int i = 0; i < 10; ++i) recent.push_back(Scored(U"mmmmm", U"mmmmm"));
    EXPECT_DOUBLE_EQ(DrillWeights(U"m", recent, 0)[0], 1 + 4.0 / 52);
    // The heaviest a character can be: never right, in every confusion, the newest.
    const std::vector<CopyScore> worst(
        10, Scored(std::u32string(500, U'm'), std::u32string(500, U'k')));
    const std::vector<double> w = DrillWeights(U"mu", worst, U'm');
    EXPECT_LE(w[0], kDrillHeaviest);
    EXPECT_GT(w[0], 7.99);
    EXPECT_GE(w[1], kDrillLightest);
}

TEST(DrillWeights, GroupsAreDrawnByWeight) {
    EngineRandom random(7);
    const std::u32string groups = MakeWeightedGroups(U"km", {1, 7}, 400, random);
    ASSERT_EQ(groups.size(), 400u * 6);
    std::map<char32_t, int> counts;
    for (const char32_t c : groups) counts[c] += 1;
    EXPECT_EQ(counts[U' '], 400);
    // 2000 draws at 1 : 7, an expected 250 k: far outside 5 standard deviations (±74) is a fault.
    EXPECT_NEAR(counts[U'k'], 250, 74);
    EXPECT_EQ(counts[U'k'] + counts[U'm'], 2000);
}

TEST(AdaptiveSpeed, RightSpeedsUpAMissSlowsDownWithinTheBounds) {
    const struct {
        double current;
        bool right;
        SpeedBounds bounds;
        double expected;
    } cases[] = {
        {20, true, {10, 40, 1}, 21},
        {20, false, {10, 40, 1}, 18},
        {40, true, {10, 40, 1}, 40},    // at the top
        {39.5, true, {10, 40, 1}, 40},  // not past it
        {11, false, {10, 40, 1}, 10},   // not below the bottom
        {10, false, {10, 40, 1}, 10},
        {55, false, {10, 40, 1}, 38},  // brought into the bounds first
        {5, true, {10, 40, 1}, 11},
        {20, true, {40, 10, 2}, 22},  // bounds the wrong way round
        {20, false, {10, 40, 0.5}, 19},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NextItemSpeed(c.current, c.right, c.bounds), c.expected)
            << c.current << (c.right ? " right" : " missed");
    }
}

}  // namespace
}  // namespace keylark
