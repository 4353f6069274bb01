// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The history on a temporary folder: rounds written and read back across a restart, an older
// file migrated, and each way the file can fail (a second program, a lock held by another
// process, a full disk, a damaged file) giving its message with nothing of the run lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/tools/small_disk.h"
#include "training/copy_alignment.h"
#include "training/history_csv.h"
#include "training/history_store.h"
#include "training/progress_series.h"

namespace keylark {
namespace {

// Builds a copy round with fixed settings and the texts given. The score comes from the real
// alignment of the two texts, so the counts in a test follow from its strings. The kind is left at
// its default, which the tests below read back as Copy. Each round is keyed for 60 s, so two of
// them on one day make 2.0 minutes of practice.
HistoryRound Round(std::int64_t startedMs, const std::u32string& sent,
                   const std::u32string& copied) {
    HistoryRound r;
    r.startedMs = startedMs;
    r.source = "Koch 第 3 课";
    r.lesson = 3;
    r.speedField = "20";
    r.spacingField = "10";
    r.characterWpm = 24.0;
    r.overallWpm = 16.7;
    r.keyedUs = 60'000'000;
    r.sent = sent;
    r.copied = copied;
    r.score = ScoreCopy(AlignCopy(sent, copied));
    return r;
}

// A send round: the target and what was decoded, scored, with the fist's figures.
HistoryRound SendRound(std::int64_t startedMs, const std::u32string& target,
                       const std::u32string& decoded, SendFigures figures) {
    HistoryRound r;
    r.kind = RoundKind::Send;
    r.startedMs = startedMs;
    r.source = "Koch 第 3 课";
    r.lesson = 3;
    r.speedField = "25";
    r.keyedUs = 8'000'000;
    // The target stands where a copy round keeps what was sent, and the decoded text where it
    // keeps what was copied. One alignment thus scores both kinds: "xx" decoded as "xk" has 1 of 2
    // right, 50 %.
    r.sent = target;
    r.copied = decoded;
    r.score = ScoreCopy(AlignCopy(target, decoded));
    r.send = figures;
    return r;
}

// The cells of a CSV line without quoted cells.
std::vector<std::string> Cells(const std::string& line) {
    // Starting with one empty cell makes n commas give n + 1 cells, with the empty ones at the end
    // kept: "a,," gives "a", "" and "". The column counts of the export test depend on this.
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Reads the bytes as they lie on disk, in binary mode and without SQLite, so a test can compare or
// search the raw file. A file that can't be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// No message becomes "", so a test that expects a message and finds none fails with a readable
// comparison and does not dereference an empty optional.
std::string Composed(const std::optional<UiText>& text) {
    return text ? text->Compose() : "";
}

// The process's time zone set for as long as it lives.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        // The old value is copied into a string before setenv runs, since setenv may overwrite or
        // free the text getenv points to.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own idea of the zone; tzset makes it read TZ again, here and
        // after the restore.
        tzset();
    }
    ~TimeZone() {
        // A zone that was unset is unset again, not set to an empty string, because the C library
        // treats the two differently.
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

// Each test gets its own temporary folder, removed with the fixture. tmp_ must be declared before
// dir_, whose initializer reads its path. dir_ lies two levels down and does not exist at first:
// tests that need a file there before the store opens make both levels themselves.
class HistoryStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir tmp_;
    std::string dir_ = tmp_.path().toStdString() + "/data/keylark";
    // The middle value is the switch for keeping nothing, off here and on in
    // KeepingNothingWritesNoFile. busyMs is how long the writer waits for a locked file; the lock
    // test shortens it to 200.
    HistoryContext Context(int busyMs = 2000) const { return {dir_, false, busyMs}; }
};

// Two rounds are written by one store and read by another. The texts differ in one place each, so
// that the scores hold something to lose: m copied as n in the first, the last e left out in the
// second.
TEST_F(HistoryStoreTest, RoundsAreReadBackWholeAfterARestart) {
    HistoryRound first = Round(1'767'000'000'000, U"kmkmk mkmkm", U"kmkmk nkmkm");
    first.items = {{U"cq", true, 20.0}, {U"de", false, 21.5}};
    const HistoryRound second = Round(1'767'090'000'000, U"uurre", U"uurr");
    {
        // The inner scope ends this store before the next one opens the file, which is what stands
        // for the restart.
        HistoryStore store(Context());
        store.Record(first);
        store.Record(second);
    }
    HistoryStore store(Context());
    const std::vector<HistoryRound> rounds = store.AllRounds();
    ASSERT_EQ(rounds.size(), 2u);
    const HistoryRound& r = rounds[0];
    EXPECT_EQ(r.startedMs, first.startedMs);
    EXPECT_EQ(r.source, first.source);
    EXPECT_EQ(r.lesson, 3);
    EXPECT_EQ(r.speedField, "20");
    EXPECT_EQ(r.spacingField, "10");
    EXPECT_DOUBLE_EQ(r.characterWpm, 24.0);
    EXPECT_DOUBLE_EQ(r.overallWpm, 16.7);
    EXPECT_EQ(r.keyedUs, 60'000'000);
    EXPECT_EQ(r.sent, first.sent);
    EXPECT_EQ(r.copied, first.copied);
    EXPECT_DOUBLE_EQ(r.score.accuracy, first.score.accuracy);
    EXPECT_EQ(r.score.correct, first.score.correct);
    EXPECT_EQ(r.score.substitutions, 1);
    EXPECT_EQ(r.score.perCharacter, first.score.perCharacter);
    EXPECT_EQ(r.score.confused, first.score.confused);
    // The item results carry their own speeds, 20.0 and 21.5, and must come back in order with the
    // right and wrong marks.
    EXPECT_EQ(r.items, first.items);
    EXPECT_EQ(rounds[1].score.omissions, 1);
    EXPECT_FALSE(store.Message());
    EXPECT_TRUE(store.Keeping());
    // This store has recorded nothing itself, so the two rounds above can only have come from the
    // file.
    EXPECT_TRUE(store.RunRounds().empty());
}

TEST_F(HistoryStoreTest, AnOlderFileIsMigratedWithItsRounds) {
    mkdir((tmp_.path().toStdString() + "/data").c_str(), 0700);
    mkdir(dir_.c_str(), 0700);
    const std::string path = HistoryFilePath(dir_);
    {
        // The third argument holds the schema at version 1, which the next line confirms. The
        // scope closes the file before SQLite opens it directly below.
        HistoryDatabase old(path, 2000, 1);
        ASSERT_EQ(old.Version(), 1);
    }
    // A round as the first format kept it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The inserts name no columns, so their values must match the tables of version 1 in number
    // and order: 18 for a round, without the frequency, volume and device that format 4 has. 97
    // and 98 are the code points of a and b.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO rounds VALUES(7, 1767000000000, 'a - z', 0, '15', '15',"
                           " 15, 15, 30000000, 0.5, 2, 1, 1, 0, 0, 0, 'ab', 'ac');"
                           "INSERT INTO round_characters VALUES(7, 0, 97, 1, 1), (7, 1, 98, 1, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    HistoryStore store(Context());
    const std::vector<HistoryRound> rounds = store.AllRounds();
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].sent, U"ab");
    EXPECT_EQ(rounds[0].score.perCharacter.size(), 2u);
    // A new round after the migration shows that the migrated tables also take writes in today's
    // form, beside the old row.
    store.Record(Round(1'767'100'000'000, U"abc", U"abc"));
    store.WaitIdle();
    EXPECT_EQ(store.AllRounds().size(), 2u);
    EXPECT_FALSE(store.Message());
    HistoryDatabase now(path);
    EXPECT_EQ(now.Version(), HistorySchemaVersion());
}

// A file as the program wrote it before send rounds were kept (format 4), made here from its
// schema as it stood then.
TEST_F(HistoryStoreTest, AFileOfTheLastFormatKeepsEveryRoundAsACopyRound) {
    mkdir((tmp_.path().toStdString() + "/data").c_str(), 0700);
    mkdir(dir_.c_str(), 0700);
    const std::string path = HistoryFilePath(dir_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "CREATE TABLE rounds(id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL,"
            " source TEXT NOT NULL, lesson INTEGER NOT NULL, speed_field TEXT NOT NULL,"
            " spacing_field TEXT NOT NULL, character_wpm REAL NOT NULL, overall_wpm REAL NOT NULL,"
            " keyed_us INTEGER NOT NULL, accuracy REAL NOT NULL, sent_count INTEGER NOT NULL,"
            " correct INTEGER NOT NULL, substitutions INTEGER NOT NULL, omissions INTEGER NOT NULL,"
            " insertions INTEGER NOT NULL, boundaries_lost INTEGER NOT NULL, sent TEXT NOT NULL,"
            " copied TEXT NOT NULL, frequency_field TEXT NOT NULL DEFAULT '',"
            " volume INTEGER NOT NULL DEFAULT -1, device TEXT NOT NULL DEFAULT '');"
            "CREATE INDEX rounds_by_start ON rounds(started_ms);"
            "CREATE TABLE round_characters(round_id INTEGER NOT NULL, position INTEGER NOT NULL,"
            " character INTEGER NOT NULL, sent INTEGER NOT NULL, correct INTEGER NOT NULL,"
            " PRIMARY KEY(round_id, position)) WITHOUT ROWID;"
            "CREATE TABLE round_confusions(round_id INTEGER NOT NULL, position INTEGER NOT NULL,"
            " sent INTEGER NOT NULL, copied INTEGER NOT NULL, count INTEGER NOT NULL,"
            " PRIMARY KEY(round_id, position)) WITHOUT ROWID;"
            "CREATE TABLE round_items(round_id INTEGER NOT NULL, position INTEGER NOT NULL,"
            " item TEXT NOT NULL, right INTEGER NOT NULL, wpm REAL NOT NULL,"
            " PRIMARY KEY(round_id, position)) WITHOUT ROWID;"
            "CREATE INDEX round_characters_by_character ON round_characters(character, sent,"
            " correct);"
            "CREATE INDEX round_confusions_by_pair ON round_confusions(sent, copied, count);"
            "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
            "PRAGMA user_version=4;"
            // Two rounds: one of groups (b copied as c) and one of items.
            "INSERT INTO rounds VALUES(3, 1767000000000, 'a - z', 0, '15', '12', 16.5, 14.25,"
            " 30000000, 0.5, 2, 1, 1, 0, 0, 0, 'ab', 'ac', '700', 90, 'speaker');"
            "INSERT INTO round_characters VALUES(3, 0, 97, 1, 1), (3, 1, 98, 1, 0);"
            "INSERT INTO round_confusions VALUES(3, 0, 98, 99, 1);"
            "INSERT INTO rounds VALUES(4, 1767000100000, '呼号', 0, '20', '20', 20, 20,"
            " 10000000, 1, 2, 2, 0, 0, 0, 0, 'cq', 'cq', '', -1, '');"
            "INSERT INTO round_characters VALUES(4, 0, 99, 1, 1), (4, 1, 113, 1, 1);"
            "INSERT INTO round_items VALUES(4, 0, 'cq', 1, 20.5);"
            "INSERT INTO settings VALUES('copy.source', 'koch');",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    {
        HistoryStore store(Context());
        const std::vector<HistoryRound> rounds = store.AllRounds();
        EXPECT_FALSE(store.Message());
        ASSERT_EQ(rounds.size(), 2u);
        const HistoryRound& r = rounds[0];
        EXPECT_EQ(r.kind, RoundKind::Copy);
        EXPECT_EQ(r.startedMs, 1'767'000'000'000);
        EXPECT_EQ(r.source, "a - z");
        EXPECT_EQ(r.speedField, "15");
        EXPECT_EQ(r.spacingField, "12");
        EXPECT_EQ(r.frequencyField, "700");
        EXPECT_EQ(r.volume, 90);
        EXPECT_EQ(r.device, "speaker");
        EXPECT_DOUBLE_EQ(r.characterWpm, 16.5);
        EXPECT_DOUBLE_EQ(r.overallWpm, 14.25);
        EXPECT_EQ(r.keyedUs, 30'000'000);
        EXPECT_EQ(r.sent, U"ab");
        EXPECT_EQ(r.copied, U"ac");
        EXPECT_DOUBLE_EQ(r.score.accuracy, 0.5);
        EXPECT_EQ(r.score.substitutions, 1);
        const std::vector<CharacterScore> characters = {{U'a', 1, 1}, {U'b', 1, 0}};
        EXPECT_EQ(r.score.perCharacter, characters);
        const std::vector<ConfusedPair> confused = {{U'b', U'c', 1}};
        EXPECT_EQ(r.score.confused, confused);
        // The old tables have no place for send figures, so a migrated round must come back with
        // the default ones.
        EXPECT_EQ(r.send, SendFigures{});
        EXPECT_EQ(rounds[1].kind, RoundKind::Copy);
        const std::vector<ItemResult> items = {{U"cq", true, 20.5}};
        EXPECT_EQ(rounds[1].items, items);
        // Both count in copy practice's figures, as they did.
        const ProgressFigures f = store.Progress();
        ASSERT_EQ(f.days.size(), 1u);
        // Both rounds start within 100 s of each other, so they fall on one day and the day counts
        // 2.
        EXPECT_EQ(f.days[0].rounds, 2);
        EXPECT_EQ(f.speeds.size(), 2u);
        EXPECT_EQ(f.confused, confused);
        EXPECT_TRUE(f.sends.empty());
        // Only one of the two copy rounds gives a recent score, although both count in the day and
        // in the speeds above.
        EXPECT_EQ(store.RecentScores(10).size(), 1u);
        ASSERT_TRUE(store.LastSettings());
        // The settings are those of the newer round, which starts 100 s after the other: speed 20,
        // not 15.
        EXPECT_EQ(store.LastSettings()->speedField, "20");
        EXPECT_EQ(store.Setting("copy.source"), "koch");
        // A send round goes in beside them.
        store.Record(SendRound(1'767'000'200'000, U"ab", U"ab", {18.0, 3.1, 5.0, -10.0, {}}));
    }
    // A second opening finds the file already migrated, and must neither lose the old rounds nor
    // change the kind of the new one.
    HistoryStore store(Context());
    const std::vector<HistoryRound> rounds = store.AllRounds();
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[2].kind, RoundKind::Send);
    EXPECT_EQ(rounds[0].sent, U"ab");
    HistoryDatabase now(path);
    EXPECT_EQ(now.Version(), HistorySchemaVersion());
}

// Copy and send rounds share one file, and every figure of copy practice must come out as if the
// send rounds were not there. The copy rounds are those of
// ProgressSumsDaysCharactersAndConfusions, so the expected numbers are the same in both tests.
TEST_F(HistoryStoreTest, SendRoundsAreKeptBesideCopyRoundsAndLeaveCopyPracticesFiguresAlone) {
    const TimeZone beijing("CST-8");
    // Between them the two sets leave out the last three figures in turn: fist has no fifth, other
    // no third or fourth. A missing figure must come back missing and not as 0, which would be a
    // real measurement.
    const SendFigures fist = {17.5, 2.75, 12.5, -8.25, std::nullopt};
    const SendFigures other = {21.0, 3.0, std::nullopt, std::nullopt, 40.0};
    {
        HistoryStore store(Context());
        // The copy rounds of the progress test (2026-01-01 and 02 in Beijing) ...
        store.Record(Round(1'767'225'600'000, U"kmkmk", U"kmkmk"));
        store.Record(Round(1'767'229'200'000, U"kmkmk", U"kkkmk"));
        store.Record(Round(1'767'286'800'000, U"kkmm", U"kkkk"));
        // ... and send rounds between and after them: their characters and confusions (m sent
        // as k, x only here) and their settings are no copy round's.
        store.Record(SendRound(1'767'227'000'000, U"kmmk x", U"kkkk x", fist));
        store.Record(SendRound(1'767'300'000'000, U"xx", U"xk", other));
    }
    HistoryStore store(Context());
    const std::vector<HistoryRound> rounds = store.AllRounds();
    ASSERT_EQ(rounds.size(), 5u);
    std::vector<RoundKind> kinds;
    for (const HistoryRound& r : rounds) kinds.push_back(r.kind);
    // Rounds are read back by start time, not in the order recorded. They went in as three copy
    // rounds and then two send rounds, but the first send round starts at 1767227000 s, between
    // the first two copy rounds, and so comes second.
    const std::vector<RoundKind> expected = {RoundKind::Copy, RoundKind::Send, RoundKind::Copy,
                                             RoundKind::Copy, RoundKind::Send};
    EXPECT_EQ(kinds, expected);
    const HistoryRound& send = rounds[1];
    EXPECT_EQ(send.send, fist);
    EXPECT_EQ(send.sent, U"kmmk x");
    EXPECT_EQ(send.copied, U"kkkk x");
    EXPECT_EQ(send.speedField, "25");
    EXPECT_EQ(send.keyedUs, 8'000'000);
    EXPECT_EQ(send.score.confused, (std::vector<ConfusedPair>{{U'm', U'k', 2}}));
    EXPECT_EQ(rounds[4].send, other);
    for (const HistoryRound& r : rounds) {
        if (r.kind == RoundKind::Copy) {
            EXPECT_EQ(r.send, SendFigures{});
        }
    }

    // Copy practice's figures are those of its rounds alone, as without the send rounds.
    const ProgressFigures f = store.Progress();
    ASSERT_EQ(f.days.size(), 2u);
    EXPECT_EQ(f.days[0].rounds, 2);
    EXPECT_DOUBLE_EQ(f.days[0].accuracy, 0.9);
    EXPECT_DOUBLE_EQ(f.days[0].minutes, 2.0);
    EXPECT_EQ(f.days[1].rounds, 1);
    EXPECT_DOUBLE_EQ(f.days[1].accuracy, 0.5);
    EXPECT_EQ(f.speeds.size(), 3u);
    // With the send rounds counted in, m would have more than 6 sent and x would appear as a third
    // character. The confusion of m as k below would likewise be 5 and not 3.
    const std::vector<CharacterScore> characters = {{U'k', 8, 8}, {U'm', 6, 3}};
    EXPECT_EQ(f.characters, characters);
    const std::vector<ConfusedPair> confused = {{U'm', U'k', 3}};
    EXPECT_EQ(f.confused, confused);
    EXPECT_EQ(store.RecentScores(10).size(), 3u);
    ASSERT_TRUE(store.LastSettings());
    // The newest round of all is a send round at speed 25; the settings must be those of the
    // newest copy round, at 20.
    EXPECT_EQ(store.LastSettings()->speedField, "20");

    // The send rounds, oldest first, with their accuracy and fist.
    ASSERT_EQ(f.sends.size(), 2u);
    EXPECT_EQ(f.sends[0].startedMs, 1'767'227'000'000);
    EXPECT_EQ(f.sends[0].source, "Koch 第 3 课");
    EXPECT_DOUBLE_EQ(f.sends[0].accuracy, send.score.accuracy);
    EXPECT_EQ(f.sends[0].figures, fist);
    EXPECT_EQ(f.sends[1].figures, other);
    const FigureTable table = TableOf(MakeProgressSeries(f), Figure::SendRounds);
    EXPECT_EQ(table.captions.size(), table.columns.size());
    // Times are in UTC although the zone is Beijing's. "kmmk x" as "kkkk x" has 3 of 5 characters
    // right, the space not counted, hence 60.0. The figure -8.25 shows as -8.3, so a half is
    // rounded away from zero, where printf would give -8.2. A missing figure is an empty cell, not
    // a zero.
    const std::vector<std::vector<std::string>> rows = {
        {"2026-01-01T00:23:20Z", "Koch 第 3 课", "60.0", "17.5", "2.75", "12.5", "-8.3", ""},
        {"2026-01-01T20:40:00Z", "Koch 第 3 课", "50.0", "21.0", "3.00", "", "", "40.0"}};
    EXPECT_EQ(table.rows, rows);
}

TEST_F(HistoryStoreTest, TheExportMarksEachRoundsKindWithTheSendFiguresLast) {
    HistoryStore store(Context());
    store.Record(Round(1'767'225'600'000, U"km", U"km"));
    store.Record(SendRound(1'767'225'700'000, U"km", U"kk", {17.5, 2.75, 12.5, -8.25, {}}));
    std::string csv = HistoryCsv(store.AllRounds());
    // Drops the three bytes of the UTF-8 byte order mark, which would otherwise stick to the first
    // column name.
    csv.erase(0, 3);
    std::vector<std::string> lines;
    // Each line, the last one too, must end in CRLF: at then lands exactly on the size of the text
    // and the loop stops.
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    // The columns a copy round has always had, where they were; the new ones after them.
    const std::vector<std::string> columns = {"started_utc",
                                              "source",
                                              "lesson",
                                              "speed_wpm",
                                              "spacing_wpm",
                                              "character_wpm_as_keyed",
                                              "overall_wpm_as_keyed",
                                              "keyed_seconds",
                                              "sent_characters",
                                              "correct",
                                              "substitutions",
                                              "omissions",
                                              "insertions",
                                              "word_boundaries_lost",
                                              "accuracy_percent",
                                              "per_character",
                                              "confused",
                                              "items",
                                              "sent",
                                              "copied",
                                              "kind",
                                              "send_wpm",
                                              "dash_dot_ratio",
                                              "element_gap_deviation_percent",
                                              "character_gap_deviation_percent",
                                              "word_gap_deviation_percent"};
    EXPECT_EQ(Cells(lines[0]), columns);
    const std::vector<std::string> copy = Cells(lines[1]);
    ASSERT_EQ(copy.size(), columns.size());
    EXPECT_EQ(copy[18], "km");
    // Cells 0 to 19 are the older columns, so 20 is the kind and 21 to 25 the send figures. A copy
    // round fills those five with empty cells, which keeps its line as long as the header.
    EXPECT_EQ(std::vector<std::string>(copy.begin() + 20, copy.end()),
              (std::vector<std::string>{"copy", "", "", "", "", ""}));
    // A send round: the target as sent, what was decoded as copied. A gap too short is a negative
    // figure, kept as text as every cell that begins with a minus sign.
    const std::vector<std::string> send = Cells(lines[2]);
    ASSERT_EQ(send.size(), columns.size());
    EXPECT_EQ(send[7], "8.000");
    EXPECT_EQ(send[14], "50.0");
    EXPECT_EQ(send[18], "km");
    EXPECT_EQ(send[19], "kk");
    EXPECT_EQ(std::vector<std::string>(send.begin() + 20, send.end()),
              (std::vector<std::string>{"send", "17.5", "2.75", "12.5", "'-8.3", ""}));
}

// Two stores on one folder in one process stand for two programs. The first finishes its write
// before the second opens, so it is plainly the first that has the file.
TEST_F(HistoryStoreTest, ASecondProgramKeepsItsRoundsInMemory) {
    HistoryStore first(Context());
    first.Record(Round(1'767'000'000'000, U"kkkkk", U"kkkkk"));
    first.WaitIdle();
    std::optional<UiText> told;
    // told is declared before the store whose callback writes to it, so it outlives that store. It
    // is read only after WaitIdle.
    HistoryStore second(Context(), [&told](const UiText& m) { told = m; });
    second.Record(Round(1'767'000'100'000, U"mmmmm", U"mmmmm"));
    second.WaitIdle();
    EXPECT_EQ(Composed(second.Message()), "另一个 Keylark 正在使用历史记录 " +
                                              HistoryFilePath(dir_) +
                                              "。本次练习的成绩只保存在内存中，程序关闭后不再保留");
    EXPECT_EQ(Composed(told), Composed(second.Message()));
    EXPECT_FALSE(second.Keeping());
    // The second store shows its own round alone and nothing of the file it could not use.
    ASSERT_EQ(second.AllRounds().size(), 1u);
    EXPECT_EQ(second.AllRounds()[0].sent, U"mmmmm");
    // The first goes on writing.
    first.Record(Round(1'767'000'200'000, U"uuuuu", U"uuuuu"));
    EXPECT_EQ(first.AllRounds().size(), 2u);
    EXPECT_FALSE(first.Message());
}

// A child process takes SQLite's exclusive lock and holds it while a store in this process tries
// to write. The file is made first, by a store that is closed again before the fork, since an open
// SQLite connection must not be carried into a child.
TEST_F(HistoryStoreTest, AFileLockedByAnotherProcessKeepsTheRunInMemory) {
    {
        HistoryStore store(Context());
        store.Record(Round(1'767'000'000'000, U"kkkkk", U"kkkkk"));
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(HistoryFilePath(dir_).c_str(), &db);
        // ok is 1 only if the lock was really taken. The byte goes through the pipe, so the
        // parent's read waits until the child has tried.
        const char ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == 0;
        (void)!write(ready[1], &ok, 1);
        // The child keeps the lock by sleeping until it is killed. It must not return from here,
        // or it would run the rest of the tests a second time.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_TRUE(ok);
    {
        HistoryStore store(Context(200));
        const HistoryRound round = Round(1'767'000'100'000, U"mmmmm", U"mmmm");
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) store.Record(round);
        // Whoever records a round does not wait for the lock (the writer waits 200 ms for it).
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
        store.WaitIdle();
        EXPECT_EQ(Composed(store.Message()),
                  "历史记录文件 " + HistoryFilePath(dir_) +
                      " 被另一个程序锁住。本次练习的成绩只保存在内存中，程序关闭后不再保留");
        EXPECT_EQ(store.RunRounds().size(), 3u);
        // Three and not four: the round already in the locked file is not among them.
        EXPECT_EQ(store.AllRounds().size(), 3u);
    }
    kill(holder, SIGKILL);
    // The kernel drops the child's locks when the process ends; waiting for that end makes sure
    // the file is free before the next store opens it.
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // The lock gone, the file holds its round and nothing half-written.
    HistoryStore store(Context());
    // The three rounds held in memory are not written later: the file has just the round from
    // before the lock.
    EXPECT_EQ(store.AllRounds().size(), 1u);
}

TEST_F(HistoryStoreTest, AFullDiskKeepsTheRunInMemoryAndTheFileWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: mounting a small tmpfs needs root";
    const testing::SmallDisk disk(tmp_.path(), "160k");
    if (!disk.Error().isEmpty()) GTEST_SKIP() << "SKIPPED LOUDLY: no tmpfs";
    // 60 rounds of 4000 characters need 240,000 bytes for the sent text alone, more than the 160k
    // of the disk, so the disk must fill up partway through.
    const std::u32string text(4000, U'k');
    constexpr int kRounds = 60;
    {
        HistoryStore store(Context());
        HistoryRound round = Round(1'767'000'000'000, text, text);
        for (int i = 0; i < kRounds; ++i) {
            round.startedMs += 1;
            store.Record(round);
        }
        store.WaitIdle();
        EXPECT_EQ(Composed(store.Message()),
                  "磁盘已满，无法写入历史记录文件 " + HistoryFilePath(dir_) +
                      "。本次练习的成绩只保存在内存中，程序关闭后不再保留");
        EXPECT_EQ(store.RunRounds().size(), static_cast<std::size_t>(kRounds));
        // The rounds that reached the file before it filled up are not counted twice with those in
        // memory: the total is 60 either way.
        EXPECT_EQ(store.AllRounds().size(), static_cast<std::size_t>(kRounds));
    }
    // What reached the file is whole: every round with its characters.
    HistoryDatabase db(HistoryFilePath(dir_));
    const std::vector<HistoryRound> kept = db.Rounds();
    EXPECT_GT(kept.size(), 0u);
    // Some rounds but not all must be in the file; otherwise the disk was full from the start or
    // never, and the checks below would prove little.
    EXPECT_LT(kept.size(), static_cast<std::size_t>(kRounds));
    for (const HistoryRound& r : kept) {
        EXPECT_EQ(r.sent.size(), text.size());
        // A round and its characters are rows of different tables, so a write cut off between them
        // would leave a round without its one entry for k.
        ASSERT_EQ(r.score.perCharacter.size(), 1u);
        EXPECT_EQ(r.score.perCharacter[0].sent, 4000);
    }
}

TEST_F(HistoryStoreTest, ADamagedFileIsLeftAsItIsAndTheRunKeptInMemory) {
    mkdir((tmp_.path().toStdString() + "/data").c_str(), 0700);
    mkdir(dir_.c_str(), 0700);
    // An SQLite file begins with a fixed text, which a run of one repeated byte does not have, so
    // SQLite refuses it as a database.
    const std::string damaged(8192, '\x5a');
    std::ofstream(HistoryFilePath(dir_), std::ios::binary) << damaged;
    {
        HistoryStore store(Context());
        store.Record(Round(1'767'000'000'000, U"kkkkk", U"kkkkk"));
        store.WaitIdle();
        EXPECT_EQ(Composed(store.Message()),
                  "历史记录文件 " + HistoryFilePath(dir_) +
                      " 已损坏（文件未作改动）。本次练习的成绩只保存在内存中，程序关闭后不再保留");
        EXPECT_EQ(store.AllRounds().size(), 1u);
    }
    // Compared after the store is gone, so that closing it is covered as well: not one byte may
    // change.
    EXPECT_EQ(Slurp(HistoryFilePath(dir_)), damaged);
}

TEST_F(HistoryStoreTest, KeepingNothingWritesNoFile) {
    {
        HistoryStore store({dir_, true, 2000});
        store.Record(Round(1'767'000'000'000, U"kkkkk", U"kkkkk"));
        EXPECT_EQ(store.AllRounds().size(), 1u);
        EXPECT_EQ(store.Progress().days.size(), 1u);
        EXPECT_FALSE(store.Message());
        EXPECT_FALSE(store.Keeping());
    }
    struct stat st;
    // Not even the parent folder may be made, so the check is on data and not on the history file.
    EXPECT_NE(stat((tmp_.path().toStdString() + "/data").c_str(), &st), 0);
}

TEST_F(HistoryStoreTest, EraseLeavesNothingInTheFile) {
    {
        HistoryStore store(Context());
        store.Record(Round(1'767'000'000'000, U"secretcall", U"secretcall"));
        store.Record(Round(1'767'000'000'001, U"kkkkk", U"kkkkk"));
        store.Erase();
        EXPECT_TRUE(store.AllRounds().empty());
        EXPECT_TRUE(store.RunRounds().empty());
    }
    HistoryStore store(Context());
    EXPECT_TRUE(store.AllRounds().empty());
    store.WaitIdle();
    // SQLite can leave the text of deleted rows in free parts of its pages, where no query shows
    // it. The search is therefore through the raw bytes, where this plain ASCII text would stand
    // as it is.
    EXPECT_EQ(Slurp(HistoryFilePath(dir_)).find("secretcall"), std::string::npos);
}

TEST_F(HistoryStoreTest, ProgressSumsDaysCharactersAndConfusions) {
    // Days are the learner's: in Beijing time (UTC+8, no summer time) here.
    const TimeZone beijing("CST-8");
    HistoryStore store(Context());
    // 2026-01-01 08:00 and 09:00, and 2026-01-02 01:00 (in Beijing; 2026-01-01 17:00 UTC).
    store.Record(Round(1'767'225'600'000, U"kmkmk", U"kmkmk"));  // 5 of 5
    store.Record(Round(1'767'229'200'000, U"kmkmk", U"kkkmk"));  // 4 of 5, m>k
    store.Record(Round(1'767'286'800'000, U"kkmm", U"kkkk"));    // 2 of 4, m>k ×2
    const ProgressFigures f = store.Progress();
    ASSERT_EQ(f.days.size(), 2u);
    EXPECT_EQ(f.days[0].day, "2026-01-01");
    EXPECT_EQ(f.days[0].rounds, 2);
    EXPECT_DOUBLE_EQ(f.days[0].accuracy, 0.9);
    EXPECT_DOUBLE_EQ(f.days[0].minutes, 2.0);
    EXPECT_EQ(f.days[1].day, "2026-01-02");
    EXPECT_DOUBLE_EQ(f.days[1].accuracy, 0.5);
    ASSERT_EQ(f.speeds.size(), 3u);
    EXPECT_DOUBLE_EQ(f.speeds[2].overallWpm, 16.7);
    // k is sent 3 + 3 + 2 = 8 times and always right. m is sent 2 + 2 + 2 = 6 times and right 2 +
    // 1 + 0 = 3 times; the three misses are all copied as k, which gives the single pair below.
    const std::vector<CharacterScore> characters = {{U'k', 8, 8}, {U'm', 6, 3}};
    EXPECT_EQ(f.characters, characters);
    const std::vector<ConfusedPair> confused = {{U'm', U'k', 3}};
    EXPECT_EQ(f.confused, confused);
}

TEST_F(HistoryStoreTest, TheExportHoldsEveryRoundWithTheProgramsQuoting) {
    HistoryStore store(Context());
    // The text holds a comma and a quotation mark, the two characters that force a cell into
    // quotes, the mark itself being doubled.
    HistoryRound r = Round(1'767'225'600'000, U"k,\"m", U"k,\"m");
    r.items = {{U"cq", true, 20.0}};
    store.Record(r);
    HistoryRound formula = Round(1'767'225'700'000, U"=k", U"=k");
    formula.source = "-a";
    store.Record(formula);
    std::string csv = HistoryCsv(store.AllRounds());
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    csv.erase(0, 3);
    // A cell that begins as a formula would is kept as text.
    EXPECT_NE(csv.find(",'-a,3,"), std::string::npos);
    EXPECT_NE(csv.find(",'=k,'=k,copy,,,,,\r\n"), std::string::npos);
    // Cuts off the second round, found by its start time 100 s after the first. The + 2 keeps the
    // CRLF that ends the first round's line, so header and one full line remain.
    csv.erase(csv.find("\r\n2026-01-01T00:01:40Z") + 2);
    const std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_EQ(header.substr(0, 20), "started_utc,source,l");
    const std::string line = csv.substr(header.size() + 2);
    // The characters are listed as k, m, comma, quotation mark, not in the order sent. Nothing was
    // confused, so that cell is empty, and the five empty cells at the end are the send figures.
    EXPECT_EQ(line,
              "2026-01-01T00:00:00Z,Koch 第 3 课,3,20,10,24.0,16.7,60.000,4,4,0,0,0,0,100.0,"
              "\"k:1/1 m:1/1 ,:1/1 \"\":1/1\",,cq✓@20.0,\"k,\"\"m\",\"k,\"\"m\",copy,,,,,\r\n");
}

TEST(HistoryDirectory, FollowsXdgDataHome) {
    const struct {
        // A null pointer stands for a variable that is not set, as getenv gives it. A relative or
        // empty XDG_DATA_HOME counts as unset too and falls back to the folder under HOME.
        const char* data;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/x/data", "/home/a", "/x/data/keylark"},
        {nullptr, "/home/a", "/home/a/.local/share/keylark"},
        {"relative", "/home/a", "/home/a/.local/share/keylark"},
        {"", "/home/a", "/home/a/.local/share/keylark"},
    };
    for (const auto& c : cases) {
        const std::map<std::string, const char*> env = {{"XDG_DATA_HOME", c.data},
                                                        {"HOME", c.home}};
        // The lookup is handed in, so the test leaves the real environment alone. at throws for a
        // name not in the map, so asking for any variable but these two fails the test.
        EXPECT_EQ(DefaultHistoryDirectory([&env](const char* name) { return env.at(name); }),
                  c.expected)
            << (c.data ? c.data : "(unset)");
    }
}

}  // namespace
}  // namespace keylark
