// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// A round of whole items, item by item: the speed curve as the copies come, the round's end by
// its items, its time or a stop, and what the round was; the copy window's sources by their keys.

#include <gtest/gtest.h>

#include <set>

#include "training/copy_alignment.h"
#include "training/copy_sources.h"
#include "training/item_round.h"

namespace keylark {
namespace {

TEST(ItemRound, TheSpeedFollowsEachCopyAndTheRoundIsWhatWasCopied) {
    const struct {
        const char* what;
        double startWpm;
        SpeedBounds bounds;
        std::vector<const char32_t*> copies;
        std::vector<bool> right;
        std::vector<double> wpm;  // each item's speed as keyed
    } cases[] = {
        {"right speeds up, a miss slows down twice as much",
         20,
         {15, 30, 1},
         {U"cq", U"DE", U"bg4", U"73"},
         {true, true, false, true},
         {20, 21, 22, 20}},
        {"held within the learner's bounds",
         25,
         {12, 22, 2},
         {U"cq", U"de", U"x", U"y"},
         {true, true, false, false},
         {22, 22, 22, 18}},
        // Full-width forms of an input method and extra blanks are read as a round's copy is.
        {"a copy read as a round's copy",
         18,
         {10, 40, 1},
         {U"  ＣＱ ", U"", U"bg4abd", U"7 3"},
         {true, false, false, false},
         {18, 19, 17, 15}},
    };
    const std::vector<std::u32string> items = {U"cq", U"de", U"bg4abc", U"73"};
    for (const auto& c : cases) {
        ItemRound round(items, c.startWpm, c.bounds, 0);
        std::vector<bool> right;
        for (const char32_t* copy : c.copies) {
            ASSERT_FALSE(round.Over()) << c.what;
            right.push_back(round.Copied({1'000'000, 600'000}, copy));
        }
        EXPECT_TRUE(round.Over()) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        std::vector<double> wpm;
        for (const ItemResult& r : round.Results()) wpm.push_back(r.wpm);
        EXPECT_EQ(wpm, c.wpm) << c.what;
        EXPECT_EQ(round.SentText(), U"cq de bg4abc 73 ") << c.what;
        EXPECT_EQ(round.Timing(), (KeyedTiming{4'000'000, 2'400'000})) << c.what;
    }
}

TEST(ItemRound, EndsWithItsTimeOrAStop) {
    ItemRound timed({U"a", U"b", U"c"}, 20, {10, 30, 1}, 2'000'000);
    timed.Copied({1'500'000, 900'000}, U"a");
    EXPECT_FALSE(timed.Over());
    EXPECT_EQ(timed.Current(), U"b");
    EXPECT_EQ(timed.CurrentWpm(), 21);
    timed.Copied({600'000, 300'000}, U"x");
    EXPECT_TRUE(timed.Over());
    EXPECT_EQ(timed.CopiedText(), U"a x ");
    ItemRound stopped({U"a", U"b"}, 20, {10, 30, 1}, 0);
    stopped.Stop();
    EXPECT_TRUE(stopped.Over());
    EXPECT_TRUE(stopped.Results().empty());
}

TEST(CopySources, KeysItemsAndGroups) {
    std::set<std::string_view> keys;
    for (const CopySource s : kCopySources) {
        EXPECT_EQ(CopySourceOfKey(CopySourceKey(s)), s);
        keys.insert(CopySourceKey(s));
    }
    EXPECT_EQ(keys.size(), std::size(kCopySources));
    EXPECT_FALSE(CopySourceOfKey("nonsense"));
    EngineRandom random(7);
    // A QSO source keys whole exchanges in their order, cut at the count.
    const std::vector<std::u32string> qso = SourceItems(CopySource::Qso, {}, 7, random);
    ASSERT_EQ(qso.size(), 7u);
    EXPECT_EQ(qso[0].substr(0, 4), U"rst ");
    EXPECT_EQ(qso[4], U"73");
    EXPECT_EQ(qso[5].substr(0, 4), U"rst ");
    // A word file's items, none twice in a row.
    const std::vector<std::u32string> words =
        SourceItems(CopySource::WordFile, {U"cat", U"dog"}, 6, random);
    ASSERT_EQ(words.size(), 6u);
    for (std::size_t i = 1; i < words.size(); ++i) EXPECT_NE(words[i], words[i - 1]);
    EXPECT_TRUE(SourceItems(CopySource::WordFile, {}, 6, random).empty());
    // The drill keys only the lesson's characters, weighted towards the one always missed.
    const std::vector<CopyScore> recent = {ScoreCopy(AlignCopy(U"kmkmkmkmkm", U"kkkkkkkkkk"))};
    const std::u32string drill = SourceGroups(CopySource::Drill, 1, {}, recent, 200, random);
    std::size_t m = 0, k = 0;
    for (const char32_t c : drill) {
        if (c == U'm') ++m;
        if (c == U'k') ++k;
        if (c != U' ') {
            EXPECT_TRUE(c == U'k' || c == U'm');
        }
    }
    EXPECT_GT(m, k);
    for (const CopySource s : kCopySources) {
        EXPECT_EQ(IsItemSource(s), s >= CopySource::Abbreviations);
    }
}

}  // namespace
}  // namespace keylark
