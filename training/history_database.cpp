// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/history_database.h"

#include <functional>
#include <map>

#include "keying/keylark_error.h"
#include "keying/text8.h"

namespace keylark {

// Keeps practice rounds and settings in an SQLite file. A round is one row in rounds, and its
// characters, confusions and items are rows in tables of their own, tied to it by round_id and
// ordered by position. Opening brings the tables up to the wanted version before any other method
// runs. The methods then work through Statement objects on the one connection, and a failed
// prepare, step or Exec ends in Fail, which throws. Writes that touch several tables run in a
// transaction that is rolled back on an exception.
const std::vector<const char*> kHistoryMigrations = {
    // 0 → 1: rounds of groups, their per-character results and confusions.
    "CREATE TABLE rounds("
    " id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, source TEXT NOT NULL,"
    " lesson INTEGER NOT NULL, speed_field TEXT NOT NULL, spacing_field TEXT NOT NULL,"
    " character_wpm REAL NOT NULL, overall_wpm REAL NOT NULL, keyed_us INTEGER NOT NULL,"
    " accuracy REAL NOT NULL, sent_count INTEGER NOT NULL, correct INTEGER NOT NULL,"
    " substitutions INTEGER NOT NULL, omissions INTEGER NOT NULL, insertions INTEGER NOT NULL,"
    " boundaries_lost INTEGER NOT NULL, sent TEXT NOT NULL, copied TEXT NOT NULL);"
    "CREATE INDEX rounds_by_start ON rounds(started_ms);"
    "CREATE TABLE round_characters("
    " round_id INTEGER NOT NULL, position INTEGER NOT NULL, character INTEGER NOT NULL,"
    " sent INTEGER NOT NULL, correct INTEGER NOT NULL, PRIMARY KEY(round_id, position))"
    " WITHOUT ROWID;"
    "CREATE TABLE round_confusions("
    " round_id INTEGER NOT NULL, position INTEGER NOT NULL, sent INTEGER NOT NULL,"
    " copied INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(round_id, position))"
    " WITHOUT ROWID;",
    // 1 → 2: rounds of whole items, each item right or not and the speed it was keyed at.
    "CREATE TABLE round_items("
    " round_id INTEGER NOT NULL, position INTEGER NOT NULL, item TEXT NOT NULL,"
    " right INTEGER NOT NULL, wpm REAL NOT NULL, PRIMARY KEY(round_id, position)) WITHOUT ROWID;",
    // 2 → 3: the progress view's sums per character and per confused pair read from indexes
    // (at ten years of rounds a sort of every character result took most of its time).
    "CREATE INDEX round_characters_by_character ON round_characters(character, sent, correct);"
    "CREATE INDEX round_confusions_by_pair ON round_confusions(sent, copied, count);",
    // 3 → 4: the rest of the settings a round was keyed with (so that they can be applied to
    // the main window again), and the practice choices remembered between runs.
    "ALTER TABLE rounds ADD COLUMN frequency_field TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE rounds ADD COLUMN volume INTEGER NOT NULL DEFAULT -1;"
    "ALTER TABLE rounds ADD COLUMN device TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;",
    // 4 → 5: send practice's rounds beside the copy rounds (every round kept so far a copy
    // round), with the figures of the fist; a gap figure is NULL when the round had no such gap.
    "ALTER TABLE rounds ADD COLUMN kind TEXT NOT NULL DEFAULT 'copy';"
    "ALTER TABLE rounds ADD COLUMN send_wpm REAL NOT NULL DEFAULT 0;"
    "ALTER TABLE rounds ADD COLUMN dash_dot_ratio REAL NOT NULL DEFAULT 0;"
    "ALTER TABLE rounds ADD COLUMN element_gap_percent REAL;"
    "ALTER TABLE rounds ADD COLUMN character_gap_percent REAL;"
    "ALTER TABLE rounds ADD COLUMN word_gap_percent REAL;"
    "CREATE INDEX rounds_by_kind ON rounds(kind, started_ms);",
};

namespace {

// These words are stored in the kind column and spelled out again in the queries below, so they
// have to change together.
const char* KindName(RoundKind kind) {
    return kind == RoundKind::Send ? "send" : "copy";
}

// Anything but send reads as a copy round, which agrees with the default the column gives to older
// rows.
RoundKind KindOf(const std::string& name) {
    return name == "send" ? RoundKind::Send : RoundKind::Copy;
}

// One prepared statement; a failed step throws through the database's Fail.
class Statement {
  public:
    // When preparing fails, fail_ throws out of the constructor and the destructor does not run;
    // nothing leaks, as SQLite leaves the statement null on an error.
    Statement(sqlite3* db, const char* sql, const std::function<void(int)>& fail) : fail_(fail) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) fail_(rc);
    }
    // Finalizing also ends a read that was not stepped to its end, as in LastSettings, which takes
    // one row and returns.
    ~Statement() { sqlite3_finalize(stmt_); }
    // The object owns its statement; a copy would finalize it a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read below count from 0. Callers wrap an int in
    // std::int64_t because a plain int converts equally well to this overload and to the double
    // one, and the call would not compile.
    Statement& Bind(int at, std::int64_t v) {
        sqlite3_bind_int64(stmt_, at, v);
        return *this;
    }
    Statement& Bind(int at, double v) {
        sqlite3_bind_double(stmt_, at, v);
        return *this;
    }
    // None is NULL.
    Statement& Bind(int at, const std::optional<double>& v) {
        if (v) {
            sqlite3_bind_double(stmt_, at, *v);
        } else {
            sqlite3_bind_null(stmt_, at);
        }
        return *this;
    }
    Statement& Bind(int at, const std::string& v) {
        // SQLITE_TRANSIENT has SQLite copy the text at once, so a temporary such as the result of
        // ToUtf8 may be passed and be gone before the statement runs.
        sqlite3_bind_text(stmt_, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail_(rc);
        return false;
    }
    // For statements that return no rows: one step carries out the whole insert, and the reset
    // readies it for the next row.
    void Run() {
        Step();
        Reset();
    }
    // Ready to run again, with new bindings.
    void Reset() {
        // A reset alone keeps the old bindings. Clearing them makes a forgotten parameter NULL
        // instead of a value left from the row before.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    double Real(int col) const { return sqlite3_column_double(stmt_, col); }
    std::optional<double> OptionalReal(int col) const {
        // SQLite reads NULL as 0.0 when asked for a double, so the type is looked at first. This
        // keeps a round without such a gap apart from one whose gaps were exactly on the ideal.
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(stmt_, col);
    }
    std::string Text(int col) const {
        // The text is fetched before its byte count, so that the count is that of the UTF-8 form.
        // A NULL column gives an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    std::function<void(int)> fail_;
};

}  // namespace

HistoryDatabase::HistoryDatabase(const std::string& path, int busyMs) {
    Open(path, busyMs, HistorySchemaVersion());
}

// Brings the file up to the given version and no further. A file already past it is left at its
// own version, as no step leads back.
HistoryDatabase::HistoryDatabase(const std::string& path, int busyMs, int version) {
    Open(path, busyMs, version);
}

HistoryDatabase::~HistoryDatabase() {
    sqlite3_close_v2(db_);
}

// Both constructors end here. As an exception leaving a constructor skips the destructor, each way
// out by an error closes the handle itself and clears db_ before passing the exception on.
void HistoryDatabase::Open(const std::string& path, int busyMs, int version) {
    path_ = path;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and Fail takes its message from
        // it, so it is closed only after Fail has thrown.
        try {
            Fail(rc);
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }
    try {
        sqlite3_extended_result_codes(db_, 0);
        sqlite3_busy_timeout(db_, busyMs);
        // The first read of the file: a damaged one says so here.
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        const int current = Version();
        // A file of a later version is refused before any step is run, since its tables may not be
        // what the queries here expect.
        if (current > HistorySchemaVersion()) {
            throw KeylarkError(
                Tr("HistoryDatabase", "历史记录文件 %1 来自较新版本的 Keylark（格式 %2）")
                    .Arg(UiText(path_))
                    .Arg(current));
        }
        // Entry v leads from version v to v + 1, so entries keep their places and a new one goes
        // at the end. A new file starts at 0 and gets every step up to the wanted version; one at
        // 3 opened for 5 gets entries 3 and 4.
        for (int v = current; v < version; ++v) {
            // Each step commits together with its version number. If one fails, the file stays at
            // the last version completed, and the next opening goes on from there.
            Exec("BEGIN IMMEDIATE");
            try {
                Exec(kHistoryMigrations[static_cast<std::size_t>(v)]);
                Exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
                Exec("COMMIT");
            } catch (...) {
                // Called directly with its result ignored: SQLite may already have rolled back by
                // itself, and an error thrown from here would take the place of the one that
                // matters.
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

// Every branch throws. Callers rely on that: after calling it, Exec and the Statement constructor
// have no error path of their own.
void HistoryDatabase::Fail(int code) {
    const UiText file(path_);
    // The low byte is the primary code, so extended codes land in the same case:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw KeylarkError(Tr("HistoryDatabase", "历史记录文件 %1 被另一个程序锁住").Arg(file));
        case SQLITE_FULL:
            throw KeylarkError(
                Tr("HistoryDatabase", "磁盘已满，无法写入历史记录文件 %1").Arg(file));
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            throw KeylarkError(
                Tr("HistoryDatabase", "历史记录文件 %1 已损坏（文件未作改动）").Arg(file));
        default:
            // Without a connection there is no message to ask for, so the general text for the
            // code is used.
            throw KeylarkError(Tr("HistoryDatabase", "无法写入历史记录文件 %1：%2")
                                   .Arg(file)
                                   .Arg(UiText(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code))));
    }
}

void HistoryDatabase::Exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
}

int HistoryDatabase::Version() {
    Statement s(db_, "PRAGMA user_version", [this](int rc) { Fail(rc); });
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// Stores a round and its lists as a whole or not at all. The rounds row goes in first because the
// id SQLite gives it is the key of all the other rows; that id is returned.
std::int64_t HistoryDatabase::Write(const HistoryRound& r) {
    const auto fail = [this](int rc) { Fail(rc); };
    // IMMEDIATE takes the write lock at the start, so a wait for another writer happens here and
    // not halfway through the inserts.
    Exec("BEGIN IMMEDIATE");
    try {
        Statement round(db_,
                        "INSERT INTO rounds(started_ms, source, lesson, speed_field, spacing_field,"
                        " character_wpm, overall_wpm, keyed_us, accuracy, sent_count, correct,"
                        " substitutions, omissions, insertions, boundaries_lost, sent, copied,"
                        " frequency_field, volume, device, kind, send_wpm, dash_dot_ratio,"
                        " element_gap_percent, character_gap_percent, word_gap_percent)"
                        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                        fail);
        const CopyScore& s = r.score;
        // The numbers follow the column list above. A new column needs its name, a question mark
        // and a Bind at the matching place.
        round.Bind(1, r.startedMs)
            .Bind(2, r.source)
            .Bind(3, std::int64_t{r.lesson})
            .Bind(4, r.speedField)
            .Bind(5, r.spacingField)
            .Bind(6, r.characterWpm)
            .Bind(7, r.overallWpm)
            .Bind(8, r.keyedUs)
            .Bind(9, s.accuracy)
            .Bind(10, std::int64_t{s.sent})
            .Bind(11, std::int64_t{s.correct})
            .Bind(12, std::int64_t{s.substitutions})
            .Bind(13, std::int64_t{s.omissions})
            .Bind(14, std::int64_t{s.insertions})
            .Bind(15, std::int64_t{s.boundariesLost})
            .Bind(16, ToUtf8(r.sent))
            .Bind(17, ToUtf8(r.copied))
            .Bind(18, r.frequencyField)
            .Bind(19, std::int64_t{r.volume})
            .Bind(20, r.device)
            .Bind(21, std::string(KindName(r.kind)))
            .Bind(22, r.send.wpm)
            .Bind(23, r.send.dashDotRatio)
            .Bind(24, r.send.elementGapPercent)
            .Bind(25, r.send.characterGapPercent)
            .Bind(26, r.send.wordGapPercent)
            .Run();
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        // Per-character results and confusions keep the score's order (their position).
        Statement chars(db_, "INSERT INTO round_characters VALUES(?,?,?,?,?)", fail);
        std::int64_t at = 0;
        // The one prepared insert serves every character, as Run resets it each time. Positions
        // start at 0.
        for (const CharacterScore& c : s.perCharacter) {
            chars.Bind(1, id)
                .Bind(2, at++)
                .Bind(3, std::int64_t{c.character})
                .Bind(4, std::int64_t{c.sent})
                .Bind(5, std::int64_t{c.correct})
                .Run();
        }
        Statement pairs(db_, "INSERT INTO round_confusions VALUES(?,?,?,?,?)", fail);
        at = 0;
        for (const ConfusedPair& p : s.confused) {
            pairs.Bind(1, id)
                .Bind(2, at++)
                .Bind(3, std::int64_t{p.sent})
                .Bind(4, std::int64_t{p.copied})
                .Bind(5, std::int64_t{p.count})
                .Run();
        }
        Statement items(db_, "INSERT INTO round_items VALUES(?,?,?,?,?)", fail);
        std::int64_t position = 0;
        for (const ItemResult& item : r.items) {
            items.Bind(1, id)
                .Bind(2, position++)
                .Bind(3, ToUtf8(item.item))
                .Bind(4, std::int64_t{item.right})
                .Bind(5, item.wpm)
                .Run();
        }
        Exec("COMMIT");
        return id;
    } catch (...) {
        // Unwinding has finalized the statements of the try block by now, so none is left open
        // when the transaction is undone.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Reads each table once instead of querying for every round, and hands the child rows out to their
// rounds through byId. Rounds come oldest first, with the id deciding between equal starts.
std::vector<HistoryRound> HistoryDatabase::Rounds() {
    const auto fail = [this](int rc) { Fail(rc); };
    std::vector<HistoryRound> rounds;
    std::map<std::int64_t, std::size_t> byId;
    Statement s(db_,
                "SELECT id, started_ms, source, lesson, speed_field, spacing_field, character_wpm,"
                " overall_wpm, keyed_us, accuracy, sent_count, correct, substitutions, omissions,"
                " insertions, boundaries_lost, sent, copied, frequency_field, volume, device, kind,"
                " send_wpm, dash_dot_ratio, element_gap_percent, character_gap_percent,"
                " word_gap_percent FROM rounds ORDER BY started_ms, id",
                fail);
    while (s.Step()) {
        HistoryRound r;
        r.startedMs = s.Int(1);
        r.source = s.Text(2);
        r.lesson = static_cast<int>(s.Int(3));
        r.speedField = s.Text(4);
        r.spacingField = s.Text(5);
        r.characterWpm = s.Real(6);
        r.overallWpm = s.Real(7);
        r.keyedUs = s.Int(8);
        r.score.accuracy = s.Real(9);
        r.score.sent = static_cast<int>(s.Int(10));
        r.score.correct = static_cast<int>(s.Int(11));
        r.score.substitutions = static_cast<int>(s.Int(12));
        r.score.omissions = static_cast<int>(s.Int(13));
        r.score.insertions = static_cast<int>(s.Int(14));
        r.score.boundariesLost = static_cast<int>(s.Int(15));
        r.sent = FromUtf8(s.Text(16));
        r.copied = FromUtf8(s.Text(17));
        r.frequencyField = s.Text(18);
        r.volume = static_cast<int>(s.Int(19));
        r.device = s.Text(20);
        r.kind = KindOf(s.Text(21));
        r.send.wpm = s.Real(22);
        r.send.dashDotRatio = s.Real(23);
        r.send.elementGapPercent = s.OptionalReal(24);
        r.send.characterGapPercent = s.OptionalReal(25);
        r.send.wordGapPercent = s.OptionalReal(26);
        // Taken before the push, so the size is the place this round is about to get. Places
        // follow the start time and not the id: if round 8 started before round 7, 8 maps to 0 and
        // 7 to 1.
        byId[s.Int(0)] = rounds.size();
        rounds.push_back(std::move(r));
    }
    Statement c(db_,
                "SELECT round_id, character, sent, correct FROM round_characters"
                " ORDER BY round_id, position",
                fail);
    // Sorting by position gives each list back in the order in which Write stored it.
    while (c.Step()) {
        rounds[byId.at(c.Int(0))].score.perCharacter.push_back({static_cast<char32_t>(c.Int(1)),
                                                                static_cast<int>(c.Int(2)),
                                                                static_cast<int>(c.Int(3))});
    }
    Statement p(db_,
                "SELECT round_id, sent, copied, count FROM round_confusions"
                " ORDER BY round_id, position",
                fail);
    while (p.Step()) {
        rounds[byId.at(p.Int(0))].score.confused.push_back({static_cast<char32_t>(p.Int(1)),
                                                            static_cast<char32_t>(p.Int(2)),
                                                            static_cast<int>(p.Int(3))});
    }
    Statement i(db_,
                "SELECT round_id, item, right, wpm FROM round_items ORDER BY round_id, position",
                fail);
    while (i.Step()) {
        rounds[byId.at(i.Int(0))].items.push_back({FromUtf8(i.Text(1)), i.Int(2) != 0, i.Real(3)});
    }
    return rounds;
}

// Gathers the figures for the progress view. Days, speeds, characters and confusions count copy
// rounds only; send rounds get a list of their own, one entry a round.
ProgressFigures HistoryDatabase::Progress() {
    const auto fail = [this](int rc) { Fail(rc); };
    ProgressFigures f;
    // Days are those of the local time zone. The date text is year, month, day, so sorting it as
    // text puts the days in order.
    Statement days(
        db_,
        "SELECT date(started_ms / 1000, 'unixepoch', 'localtime') AS day, COUNT(*), SUM(correct),"
        " SUM(insertions), SUM(sent_count), SUM(keyed_us) FROM rounds WHERE kind = 'copy'"
        " GROUP BY day ORDER BY day",
        fail);
    while (days.Step()) {
        DayFigures d;
        d.day = days.Text(0);
        d.rounds = static_cast<int>(days.Int(1));
        const double sent = static_cast<double>(days.Int(4));
        const double right = static_cast<double>(days.Int(2) - days.Int(3));
        // Taken over the day's sums, so a long round weighs more than a short one. 100 sent, 95
        // correct and 3 insertions give 92/100 = 0.92; with as many insertions as correct
        // characters, or more, the day has 0.
        d.accuracy = sent > 0 && right > 0 ? right / sent : 0;
        // Microseconds to minutes: 90 million make 1.5.
        d.minutes = static_cast<double>(days.Int(5)) / 60e6;
        f.days.push_back(d);
    }
    Statement speeds(db_,
                     "SELECT started_ms, overall_wpm, character_wpm FROM rounds WHERE kind = 'copy'"
                     " ORDER BY started_ms, id",
                     fail);
    while (speeds.Step()) f.speeds.push_back({speeds.Int(0), speeds.Real(1), speeds.Real(2)});
    // The copy rounds' sums: every round's (read from the indexes) less the send rounds' (few,
    // found by their kind); a character or pair only the send rounds had is left out.
    Statement chars(db_,
                    "SELECT character, SUM(s), SUM(k) FROM ("
                    " SELECT character, SUM(sent) AS s, SUM(correct) AS k, COUNT(*) AS n"
                    " FROM round_characters GROUP BY character"
                    " UNION ALL"
                    " SELECT c.character, -SUM(c.sent), -SUM(c.correct), -COUNT(*)"
                    " FROM rounds r JOIN round_characters c ON c.round_id = r.id"
                    " WHERE r.kind = 'send' GROUP BY c.character)"
                    " GROUP BY character HAVING SUM(n) > 0 ORDER BY character",
                    fail);
    // If K was sent 50 times in all and 10 of them in send rounds, the two halves 50 and -10 add
    // up to 40. n counts table rows the same way: 5 rows less 5 is 0, and the character is
    // dropped.
    while (chars.Step()) {
        f.characters.push_back({static_cast<char32_t>(chars.Int(0)), static_cast<int>(chars.Int(1)),
                                static_cast<int>(chars.Int(2))});
    }
    // The same subtraction for pairs. The limit applies after it, so the ten kept are the most
    // frequent of the copy rounds, with ties in order of the sent and then the copied character.
    Statement pairs(db_,
                    "SELECT sent, copied, SUM(t) AS total FROM ("
                    " SELECT sent, copied, SUM(count) AS t, COUNT(*) AS n FROM round_confusions"
                    " GROUP BY sent, copied"
                    " UNION ALL"
                    " SELECT p.sent, p.copied, -SUM(p.count), -COUNT(*)"
                    " FROM rounds r JOIN round_confusions p ON p.round_id = r.id"
                    " WHERE r.kind = 'send' GROUP BY p.sent, p.copied)"
                    " GROUP BY sent, copied HAVING SUM(n) > 0"
                    " ORDER BY total DESC, sent, copied LIMIT 10",
                    fail);
    while (pairs.Step()) {
        f.confused.push_back({static_cast<char32_t>(pairs.Int(0)),
                              static_cast<char32_t>(pairs.Int(1)), static_cast<int>(pairs.Int(2))});
    }
    // Round ids grow as rounds are written: the largest with items is the last item round.
    Statement last(db_,
                   "SELECT r.id, r.started_ms FROM rounds r WHERE r.id ="
                   " (SELECT MAX(round_id) FROM round_items)",
                   fail);
    // With no items stored MAX gives NULL, which equals no id, so there is no row and the item
    // figures stay as they were made.
    if (last.Step()) {
        f.lastItemsStartedMs = last.Int(1);
        Statement items(db_,
                        "SELECT item, right, wpm FROM round_items WHERE round_id = ?"
                        " ORDER BY position",
                        fail);
        items.Bind(1, last.Int(0));
        while (items.Step()) {
            f.lastItems.push_back({FromUtf8(items.Text(0)), items.Int(1) != 0, items.Real(2)});
        }
    }
    Statement sends(db_,
                    "SELECT started_ms, source, accuracy, send_wpm, dash_dot_ratio,"
                    " element_gap_percent, character_gap_percent, word_gap_percent FROM rounds"
                    " WHERE kind = 'send' ORDER BY started_ms, id",
                    fail);
    while (sends.Step()) {
        f.sends.push_back({sends.Int(0),
                           sends.Text(1),
                           sends.Real(2),
                           {sends.Real(3), sends.Real(4), sends.OptionalReal(5),
                            sends.OptionalReal(6), sends.OptionalReal(7)}});
    }
    return f;
}

// The latest copy rounds that had no items, returned oldest first. Only the lists and the sent and
// correct totals are filled in; the other fields of each score keep their initial values.
std::vector<CopyScore> HistoryDatabase::RecentScores(int count) {
    const auto fail = [this](int rc) { Fail(rc); };
    std::vector<std::int64_t> ids;
    Statement last(db_,
                   "SELECT id FROM rounds WHERE kind = 'copy' AND NOT EXISTS"
                   " (SELECT 1 FROM round_items WHERE round_id = rounds.id)"
                   " ORDER BY started_ms DESC, id DESC LIMIT ?",
                   fail);
    // The query runs newest first so that the limit keeps the latest rounds, and inserting at the
    // front turns them round: of ids 1 to 5 in order of start, a count of 3 reads 5, 4, 3 and
    // leaves 3, 4, 5.
    last.Bind(1, std::int64_t{count});
    while (last.Step()) ids.insert(ids.begin(), last.Int(0));
    std::vector<CopyScore> scores;
    Statement chars(db_,
                    "SELECT character, sent, correct FROM round_characters WHERE round_id = ?"
                    " ORDER BY position",
                    fail);
    Statement pairs(db_,
                    "SELECT sent, copied, count FROM round_confusions WHERE round_id = ?"
                    " ORDER BY position",
                    fail);
    for (const std::int64_t id : ids) {
        CopyScore s;
        chars.Bind(1, id);
        while (chars.Step()) {
            s.perCharacter.push_back({static_cast<char32_t>(chars.Int(0)),
                                      static_cast<int>(chars.Int(1)),
                                      static_cast<int>(chars.Int(2))});
        }
        // SQLite refuses to bind to a statement that has been stepped and not reset, and Bind does
        // not report it, so the next round depends on this reset.
        chars.Reset();
        pairs.Bind(1, id);
        while (pairs.Step()) {
            s.confused.push_back({static_cast<char32_t>(pairs.Int(0)),
                                  static_cast<char32_t>(pairs.Int(1)),
                                  static_cast<int>(pairs.Int(2))});
        }
        pairs.Reset();
        // The totals are added up from the characters just read: 9 of 10 and 4 of 5 make 13
        // correct of 15 sent.
        for (const CharacterScore& c : s.perCharacter) {
            s.sent += c.sent;
            s.correct += c.correct;
        }
        scores.push_back(std::move(s));
    }
    return scores;
}

// The settings of the latest copy round, or none if there is no such round. A round stored before
// version 4 brings the defaults of the columns added then, such as a volume of -1.
std::optional<KeyedSettings> HistoryDatabase::LastSettings() {
    Statement s(db_,
                "SELECT speed_field, spacing_field, frequency_field, volume, device FROM rounds"
                " WHERE kind = 'copy' ORDER BY started_ms DESC, id DESC LIMIT 1",
                [this](int rc) { Fail(rc); });
    if (!s.Step()) return std::nullopt;
    return KeyedSettings{s.Text(0), s.Text(1), s.Text(2), static_cast<int>(s.Int(3)), s.Text(4)};
}

// A key that was not stored gives an empty string, which a caller cannot tell from a stored empty
// value.
std::string HistoryDatabase::Setting(const std::string& key) {
    Statement s(db_, "SELECT value FROM settings WHERE key = ?", [this](int rc) { Fail(rc); });
    s.Bind(1, key);
    return s.Step() ? s.Text(0) : std::string();
}

void HistoryDatabase::SetSetting(const std::string& key, const std::string& value) {
    // The key is the primary key, so a second value for it replaces the first.
    Statement s(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)",
                [this](int rc) { Fail(rc); });
    s.Bind(1, key).Bind(2, value).Run();
}

// Empties the round tables and leaves the settings. The tables declare no foreign keys, so each
// has to be named. VACUUM cannot run inside a transaction and so follows the commit; if it fails,
// the error is thrown although the rows are already gone.
void HistoryDatabase::Erase() {
    Exec("BEGIN IMMEDIATE");
    try {
        Exec(
            "DELETE FROM round_items; DELETE FROM round_confusions;"
            " DELETE FROM round_characters; DELETE FROM rounds;");
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // What was erased leaves the file too.
    Exec("VACUUM");
}

}  // namespace keylark
