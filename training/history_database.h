// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The history's SQLite file: its schema (versioned by the file's user_version and brought up to
// date by the migrations below, oldest first), a round written in one transaction, and the reads
// the progress view and the export need. Plain C++ over libsqlite3; one object per thread.
// Every failure is a KeylarkError whose text says what happened to the file (busy, full,
// damaged, not writable), so that its owner shows one clear message.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "training/history_round.h"

namespace keylark {

// The schema's migrations: migration i brings a file of user_version i to i + 1.
extern const std::vector<const char*> kHistoryMigrations;
inline int HistorySchemaVersion() {
    return static_cast<int>(kHistoryMigrations.size());
}

// The figures of the progress view.
struct DayFigures {
    std::string day;  // "2027-01-02", the learner's day (local time)
    int rounds = 0;
    double accuracy = 0;  // of the day's characters: (correct − insertions) / sent
    double minutes = 0;   // keyed
};
struct SpeedPoint {
    std::int64_t startedMs = 0;
    double overallWpm = 0;
    double characterWpm = 0;
};
// A send round as the progress view shows it.
struct SendPoint {
    std::int64_t startedMs = 0;
    std::string source;
    double accuracy = 0;  // as the round was scored (0 to 1)
    SendFigures figures;
};
// The figures of copy practice are those of the copy rounds; the send rounds are listed beside
// them.
struct ProgressFigures {
    std::vector<DayFigures> days;            // oldest first
    std::vector<SpeedPoint> speeds;          // one a round, oldest first
    std::vector<CharacterScore> characters;  // over all rounds, in character order
    std::vector<ConfusedPair> confused;      // over all rounds, most first
    // The speed curve of the last round of whole items kept (empty when there was none).
    std::int64_t lastItemsStartedMs = 0;
    std::vector<ItemResult> lastItems;
    std::vector<SendPoint> sends;  // the send rounds, oldest first
};

class HistoryDatabase {
  public:
    // Opens (creating it if need be) and migrates the file at `path`. A second writer holding the
    // file is waited for up to `busyMs` before it counts as locked.
    explicit HistoryDatabase(const std::string& path, int busyMs = 2000);
    // Opens `path` and brings it only up to `version` (for the tests of migrations).
    HistoryDatabase(const std::string& path, int busyMs, int version);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    int Version();
    // The round, whole or not at all; returns its id.
    std::int64_t Write(const HistoryRound& round);
    // Every round, oldest first.
    std::vector<HistoryRound> Rounds();
    ProgressFigures Progress();
    // The scores of the last `count` copy rounds of groups (per character and confusions), oldest
    // first: what the drill weighs.
    std::vector<CopyScore> RecentScores(int count);
    // The main window's settings of the last copy round kept (by when it began), if there is one.
    std::optional<KeyedSettings> LastSettings();
    // The practice choices remembered between runs (the copy window's source, lesson, ...):
    // a value by its key, empty when none was kept.
    std::string Setting(const std::string& key);
    void SetSetting(const std::string& key, const std::string& value);
    // Erases the rounds (the remembered choices stay).
    void Erase();

  private:
    void Open(const std::string& path, int busyMs, int version);
    void Exec(const char* sql);
    [[noreturn]] void Fail(int code);

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace keylark
