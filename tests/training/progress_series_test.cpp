// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The progress window's figures from a history on a temporary folder: the tables its charts and
// lists show and its CSV file holds, the weakest characters marked, the last item round's speed
// curve; and the practice choices and last round's settings kept across a restart.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <ctime>
#include <string>
#include <vector>

#include "training/copy_alignment.h"
#include "training/history_store.h"
#include "training/progress_series.h"

namespace keylark {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The score is worked out from the two texts by the real alignment, so editing a text in a test
// below changes the accuracy, character and confusion figures expected there.
HistoryRound Round(std::int64_t startedMs, const std::u32string& sent, const std::u32string& copied,
                   double overallWpm) {
    HistoryRound r;
    r.startedMs = startedMs;
    r.source = "Koch 第 4 课";
    r.lesson = 4;
    r.speedField = "20";
    r.spacingField = "10";
    r.characterWpm = 24.0;
    r.overallWpm = overallWpm;
    // A minute and a half in microseconds: two rounds on one day make the 3.0 minutes expected
    // below, one round 1.5.
    r.keyedUs = 90'000'000;
    r.sent = sent;
    r.copied = copied;
    r.score = ScoreCopy(AlignCopy(sent, copied));
    return r;
}

class ProgressSeriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Dates worked out through local time would otherwise depend on the machine's zone. The C
        // library rereads TZ at tzset, so the order of the two calls matters.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    QTemporaryDir tmp_;
    // Each test gets a fresh fixture and so its own folder, while stores opened within one test
    // share it. That is how a restart is played: close one store, open another.
    HistoryContext Context() const { return {tmp_.path().toStdString() + "/keylark", false, 2000}; }
};

TEST_F(ProgressSeriesTest, TheTablesHoldTheRoundsKept) {
    {
        // The braces close this store before the next one opens on the same folder, so the figures
        // checked come from what was kept, not from this object's memory.
        HistoryStore store(Context());
        // 2026-01-01 10:00 and 11:00, 2026-01-03 10:00 (UTC).
        store.Record(Round(1'767'261'600'000, U"kmurs kmurs", U"kmurs kmurs", 15.0));
        // Two of the ten letters are wrong here and none in the round before, so the day has 18 of
        // 20 right, the 90.0 expected. Blanks between groups are not counted.
        store.Record(Round(1'767'265'200'000, U"kmurs kmurs", U"kkurs kmuss", 16.0));
        // Five of six characters are right, e being copied as f, which gives 83.3. The trailing
        // blank sent but not copied costs nothing.
        HistoryRound items = Round(1'767'434'400'000, U"cq de 73 ", U"cq df 73", 17.5);
        items.source = "缩语和 Q 简语";
        items.lesson = 0;
        // These entries are set by hand and not taken from the score. The item speed table repeats
        // them in this order, numbered from 1, with right or wrong as 1 or 0.
        items.items = {{U"cq", true, 20.0}, {U"de", false, 21.0}, {U"73", true, 19.0}};
        store.Record(items);
    }
    HistoryStore store(Context());
    const ProgressSeries s = MakeProgressSeries(store.Progress());
    const struct {
        Figure figure;
        std::string name;
        std::vector<std::string> columns;
        Rows rows;
    } cases[] = {
        {Figure::AccuracyPerDay,
         "accuracy_per_day",
         {"day", "rounds", "accuracy_percent"},
         {{"2026-01-01", "2", "90.0"}, {"2026-01-03", "1", "83.3"}}},
        {Figure::MinutesPerDay,
         "minutes_per_day",
         {"day", "rounds", "minutes"},
         {{"2026-01-01", "2", "3.0"}, {"2026-01-03", "1", "1.5"}}},
        {Figure::SpeedOverTime,
         "speed_over_time",
         {"started_utc", "overall_wpm", "character_wpm"},
         {{"2026-01-01T10:00:00Z", "15.0", "24.0"},
          {"2026-01-01T11:00:00Z", "16.0", "24.0"},
          {"2026-01-03T10:00:00Z", "17.5", "24.0"}}},
        // In Koch order. m copied as k once, r as s once, e as f: the three missed, all marked.
        {Figure::Characters,
         "characters",
         {"character", "sent", "correct", "accuracy_percent", "weakest"},
         {{"k", "4", "4", "100.0", "0"},
          {"m", "4", "3", "75.0", "1"},
          {"u", "4", "4", "100.0", "0"},
          {"r", "4", "3", "75.0", "1"},
          {"e", "1", "0", "0.0", "1"},
          {"s", "4", "4", "100.0", "0"},
          {"q", "1", "1", "100.0", "0"},
          {"3", "1", "1", "100.0", "0"},
          {"7", "1", "1", "100.0", "0"},
          {"c", "1", "1", "100.0", "0"},
          {"d", "1", "1", "100.0", "0"}}},
        {Figure::Confused,
         "confused_pairs",
         {"sent", "copied", "count"},
         {{"e", "f", "1"}, {"m", "k", "1"}, {"r", "s", "1"}}},
        {Figure::ItemSpeed,
         "last_item_round_speed",
         {"item_number", "item", "right", "wpm"},
         {{"1", "cq", "1", "20.0"}, {"2", "de", "0", "21.0"}, {"3", "73", "1", "19.0"}}},
    };
    // Captions are compared by number only, one for each column. The name is added to the other
    // checks so that a failure tells which table it came from.
    for (const auto& c : cases) {
        const FigureTable t = TableOf(s, c.figure);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.columns, c.columns) << c.name;
        EXPECT_EQ(t.captions.size(), t.columns.size()) << c.name;
        EXPECT_EQ(t.rows, c.rows) << c.name;
    }
    // Only the third round has items, so its start is the one reported.
    EXPECT_EQ(s.lastItemsStartedMs, 1'767'434'400'000);
}

TEST_F(ProgressSeriesTest, TheWeakestAreTheMostMissedAndOnlyThoseMissed) {
    // In the second case r was missed once but weighs just 2/52, so the limit of three leaves it
    // out. In the last case all four weigh 3/6 and u is marked rather than r: ties follow the
    // order given, not the alphabet.
    const struct {
        const char* what;
        std::vector<CharacterScore> characters;
        std::vector<bool> weakest;
    } cases[] = {
        {"none missed", {{U'k', 10, 10}, {U'm', 3, 3}}, {false, false}},
        // The share missed counts one miss and one right more: 1 of 1 missed (2/3) weighs more
        // than 5 of 20 (6/22), less than 3 of 3 (4/5).
        {"by the share missed, at most three",
         {{U'k', 20, 15}, {U'm', 1, 0}, {U'u', 3, 0}, {U'r', 50, 49}, {U's', 10, 10}},
         {true, true, true, false, false}},
        {"ties in character order",
         {{U'k', 4, 2}, {U'm', 4, 2}, {U'u', 4, 2}, {U'r', 4, 2}},
         {true, true, true, false}},
    };
    for (const auto& c : cases) {
        ProgressFigures f;
        f.characters = c.characters;
        const ProgressSeries s = MakeProgressSeries(f);
        std::vector<bool> weakest;
        // The flags are gathered by position, so the comparison also needs the series to keep the
        // characters in the order they were given.
        for (const auto& ch : s.characters) weakest.push_back(ch.weakest);
        EXPECT_EQ(weakest, c.weakest) << c.what;
    }
}

TEST_F(ProgressSeriesTest, TheCsvFileHoldsEveryTable) {
    ProgressFigures f;
    // The accuracy is a fraction, written as 50.0 percent, and 4.25 minutes is written as 4.3: the
    // half is rounded up.
    f.days = {{"2026-01-01", 2, 0.5, 4.25}};
    f.speeds = {{1'767'261'600'000, 14.04, 20.0}};
    // A comma as the character makes the file quote the field. In the pair below, the equals sign
    // gets an apostrophe in front, as spreadsheets read a leading equals sign as a formula.
    f.characters = {{U',', 2, 1}};
    f.confused = {{U',', U'=', 1}};
    const std::string csv = ProgressCsv(MakeProgressSeries(f));
    // The text starts with the UTF-8 byte order mark, in a literal of its own because a hex escape
    // would take in the a and c's that follow. Tables without rows, such as the last two, still
    // write their name and column line.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "accuracy_per_day\r\nday,rounds,accuracy_percent\r\n2026-01-01,2,50.0\r\n"
              "\r\nspeed_over_time\r\nstarted_utc,overall_wpm,character_wpm\r\n"
              "2026-01-01T10:00:00Z,14.0,20.0\r\n"
              "\r\nminutes_per_day\r\nday,rounds,minutes\r\n2026-01-01,2,4.3\r\n"
              "\r\ncharacters\r\ncharacter,sent,correct,accuracy_percent,weakest\r\n"
              "\",\",2,1,50.0,1\r\n"
              "\r\nconfused_pairs\r\nsent,copied,count\r\n\",\",'=,1\r\n"
              "\r\nlast_item_round_speed\r\nitem_number,item,right,wpm\r\n"
              "\r\nsend_rounds\r\nstarted_utc,source,accuracy_percent,send_wpm,dash_dot_ratio,"
              "element_gap_deviation_percent,character_gap_deviation_percent,"
              "word_gap_deviation_percent\r\n");
}

TEST_F(ProgressSeriesTest, ChoicesAndTheLastRoundsSettingsAreKeptAcrossARestart) {
    {
        HistoryStore store(Context());
        // With no round recorded there are no last settings, and a choice never remembered reads
        // as an empty string.
        EXPECT_FALSE(store.LastSettings());
        EXPECT_EQ(store.Setting("copy.lesson"), "");
        HistoryRound early = Round(1'767'261'600'000, U"km", U"km", 15.0);
        HistoryRound late = Round(1'767'265'200'000, U"km", U"km", 15.0);
        late.speedField = "25";
        late.spacingField = "18";
        late.frequencyField = "650";
        late.volume = 90;
        late.device = "speaker";
        // Recorded out of order: the last is the one that began last.
        store.Record(late);
        store.Record(early);
        store.Remember("copy.lesson", "7");
        // The second value for the same key replaces the first, so 8 is expected after the
        // restart.
        store.Remember("copy.lesson", "8");
        store.Remember("copy.source", "callsigns");
    }
    HistoryStore store(Context());
    EXPECT_EQ(store.Setting("copy.lesson"), "8");
    EXPECT_EQ(store.Setting("copy.source"), "callsigns");
    const std::optional<KeyedSettings> last = store.LastSettings();
    // An assertion that stops the test, since reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (KeyedSettings{"25", "18", "650", 90, "speaker"}));
    // Erasing the history erases the rounds, not the choices.
    store.Erase();
    // The last settings come from the rounds and go with them, while the remembered choices stay.
    EXPECT_FALSE(store.LastSettings());
    EXPECT_EQ(store.Setting("copy.lesson"), "8");
}

}  // namespace
}  // namespace keylark

namespace keylark {
namespace {

TEST_F(ProgressSeriesTest, TheDrillReadsTheLastRoundsOfGroupsOldestFirst) {
    HistoryStore store(Context());
    // The starts are recorded as 1 000, 3 000, 4 000 and 2 000 ms, so a result in recording order
    // would put the m round first and fail.
    store.Record(Round(1'000, U"kk", U"kk", 15.0));
    store.Record(Round(3'000, U"mm", U"mk", 15.0));
    HistoryRound items = Round(4'000, U"cq ", U"cq", 15.0);
    // Source and lesson stay as in the other rounds, so it is the items list that sets this round
    // apart.
    items.items = {{U"cq", true, 20.0}};
    store.Record(items);
    store.Record(Round(2'000, U"uu", U"uu", 15.0));
    const std::vector<CopyScore> recent = store.RecentScores(2);
    ASSERT_EQ(recent.size(), 2u);
    // The rounds of 2 000 and 3 000 ms: the items round is not one of the drill's.
    EXPECT_EQ(recent[0].perCharacter, (std::vector<CharacterScore>{{U'u', 2, 2}}));
    EXPECT_EQ(recent[1].perCharacter, (std::vector<CharacterScore>{{U'm', 2, 1}}));
    EXPECT_EQ(recent[1].confused, (std::vector<ConfusedPair>{{U'm', U'k', 1}}));
    // Asking for more than there are gives just the three rounds of groups, without padding.
    EXPECT_EQ(store.RecentScores(10).size(), 3u);
}

}  // namespace
}  // namespace keylark

namespace keylark {
namespace {

TEST_F(ProgressSeriesTest, KeepingNothingForAWhileWritesNothingMeanwhile) {
    {
        HistoryStore store(Context());
        store.Record(Round(1'000, U"kk", U"kk", 15.0));
        // From here the store goes on collecting rounds in memory but writes none, and it gives up
        // the file until the setting is turned off again.
        store.SetKeepNothing(true);
        EXPECT_TRUE(store.KeepsNothing());
        store.Record(Round(2'000, U"mm", U"mm", 15.0));
        // Meanwhile the run's rounds are all there, in memory.
        EXPECT_EQ(store.AllRounds().size(), 2u);
        EXPECT_FALSE(store.Keeping());
        {
            // The file is let go: another program may take it, and finds only the first round.
            HistoryStore other(Context());
            EXPECT_EQ(other.AllRounds().size(), 1u);
            EXPECT_FALSE(other.Message());
        }
        // The other store is closed by now, so the file can be taken back, and no message is
        // expected after the next round.
        store.SetKeepNothing(false);
        store.Record(Round(3'000, U"uu", U"uu", 15.0));
        EXPECT_FALSE(store.Message());
    }
    HistoryStore store(Context());
    const std::vector<HistoryRound> rounds = store.AllRounds();
    // The round of 2 000 ms is gone for good: turning keeping on again does not write what was
    // recorded in between.
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].startedMs, 1'000);
    EXPECT_EQ(rounds[1].startedMs, 3'000);
}

}  // namespace
}  // namespace keylark
