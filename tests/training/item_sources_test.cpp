// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The item sources: a word file read with its unkeyable lines reported by number, the shipped
// lists, callsigns and QSO exchanges as heard on the air, and each item's score.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <set>

#include "keying/code_table.h"
#include "keying/text8.h"
#include "training/item_sources.h"

namespace keylark {
namespace {

TEST(ItemSources, AWordFileKeepsWhatCanBeKeyedAndReportsTheRest) {
    const ItemList list = ReadItems(
        "\xEF\xBB\xBF"
        "CQ  DE\r\n"     // 1: lowercased, one blank, the CR gone
        "\n"             // 2: empty
        "# notes\n"      // 3: a comment
        "ni hao 你好\n"  // 4: Chinese characters
        "  paris  \n"    // 5
        "qsl~\n"         // 6: a character not in the table
        "73");           // 7: no line break at the end
    const std::vector<std::u32string> items = {U"cq de", U"paris", U"73"};
    EXPECT_EQ(list.items, items);
    ASSERT_EQ(list.rejected.size(), 2u);
    EXPECT_EQ(list.rejected[0].line, 4);
    EXPECT_EQ(list.rejected[0].reason.Compose(), "第 4 行：“你好”无法发报");
    EXPECT_EQ(list.rejected[1].line, 6);
    EXPECT_EQ(list.rejected[1].reason.Compose(), "第 6 行：“~”无法发报");
}

TEST(ItemSources, TheShippedListsAreWhole) {
    for (const ItemList* list : {&CwAbbreviations(), &QCodes(), &WorldPrefixes()}) {
        EXPECT_TRUE(list->rejected.empty());
        EXPECT_GE(list->items.size(), 15u);
    }
    const auto has = [](const ItemList& l, const std::u32string& item) {
        return std::find(l.items.begin(), l.items.end(), item) != l.items.end();
    };
    EXPECT_TRUE(has(CwAbbreviations(), U"cq"));
    EXPECT_TRUE(has(QCodes(), U"qth"));
    EXPECT_TRUE(has(WorldPrefixes(), U"ja"));
}

TEST(ItemSources, CallsignsFollowThePatternsOfTheAir) {
    std::string prefixes;
    for (const std::u32string& p : WorldPrefixes().items) {
        prefixes += (prefixes.empty() ? "" : "|") + ToUtf8(p);
    }
    // (std::regex trips a false maybe-uninitialized warning of GCC 12 under the sanitizers.)
    const QRegularExpression chinese("^b[a-z][0-9][a-z]{2,3}(/p)?$");
    const QRegularExpression world(
        QString::fromStdString("^(" + prefixes + ")[0-9][a-z]{1,3}(/p)?$"));
    EngineRandom random(30);
    int fromChina = 0, portable = 0;
    std::set<std::u32string> distinct;
    for (int i = 0; i < 3000; ++i) {
        const std::u32string call = MakeCallsign(random);
        const std::string text = ToUtf8(call);
        const QString q = QString::fromStdString(text);
        const bool isChinese = chinese.match(q).hasMatch();
        EXPECT_TRUE(isChinese || world.match(q).hasMatch()) << text;
        for (const char32_t c : call) EXPECT_TRUE(Keyable(c)) << text;
        fromChina += isChinese;
        portable += text.ends_with("/p");
        distinct.insert(call);
    }
    // Two in three Chinese, one in ten portable (far outside 5 standard deviations is a fault).
    EXPECT_NEAR(fromChina, 2000, 130);
    EXPECT_NEAR(portable, 300, 82);
    EXPECT_GT(distinct.size(), 2900u);
}

TEST(ItemSources, AQsoExchangeComesInTheUsualOrder) {
    EngineRandom random(3);
    for (int i = 0; i < 20; ++i) {
        const std::vector<std::u32string> qso = MakeQsoExchange(random);
        ASSERT_EQ(qso.size(), 5u);
        EXPECT_TRUE(QRegularExpression("^rst [1-5][1-9][1-9]$")
                        .match(QString::fromStdString(ToUtf8(qso[0])))
                        .hasMatch());
        EXPECT_TRUE(qso[1].starts_with(U"name "));
        EXPECT_TRUE(qso[2].starts_with(U"qth "));
        EXPECT_TRUE(qso[3].starts_with(U"rig "));
        EXPECT_EQ(qso[4], U"73");
    }
}

TEST(ItemSources, DrawnItemsNeverRepeatTheOneBefore) {
    EngineRandom random(5);
    const std::vector<std::u32string> from = {U"a", U"b", U"c"};
    const std::vector<std::u32string> drawn = DrawItems(from, 300, random);
    ASSERT_EQ(drawn.size(), 300u);
    std::set<std::u32string> seen;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        seen.insert(drawn[i]);
        if (i > 0) {
            EXPECT_NE(drawn[i], drawn[i - 1]) << i;
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(DrawItems({U"only"}, 3, random), (std::vector<std::u32string>(3, U"only")));
}

TEST(ItemSources, EachItemIsScoredWhole) {
    const std::vector<std::u32string> items = {U"cq", U"bg4abc", U"rst 579", U"73"};
    const struct {
        const char* copied;
        std::vector<bool> right;
    } cases[] = {
        {"cq bg4abc rst 579 73", {true, true, true, true}},
        {"CQ  BG4ABC rst 579 73", {true, true, true, true}},   // as the copy is compared
        {"cq bg4abd rst 579 73", {true, false, true, true}},   // a character wrong
        {"cq rst 579 73", {true, false, true, true}},          // an item missed
        {"cq bg4abc rst 5779 73", {true, true, false, true}},  // inserted inside an item
        {"cq bg4abc rst579 73", {true, true, false, true}},    // an item's own blank lost
        {"cq bg4abc x rst 579 73", {true, true, true, true}},  // inserted between items
        {"cq bg4abc rst 579", {true, true, true, false}},      // the last one not copied
        {"", {false, false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScoreItems(items, FromUtf8(c.copied)), c.right) << c.copied;
    }
    EXPECT_EQ(ItemsText(items), U"cq bg4abc rst 579 73 ");
}

}  // namespace
}  // namespace keylark
