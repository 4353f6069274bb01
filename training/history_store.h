// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The history of scored rounds as the program keeps it: the rounds of this run in memory, and
// each one written to the history file by a writer thread of its own, so that whoever records a
// round never waits on the disk. When the file cannot be used (another Keylark has it, a program
// holds its lock, the disk is full, the file is damaged or cannot be written), the store says so
// once and goes on with the rounds of this run in memory; nothing of the run is lost. Plain C++.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keying/ui_text.h"
#include "training/history_database.h"
#include "training/history_round.h"

namespace keylark {

// Where and whether the history is kept.
struct HistoryContext {
    std::string directory;     // the history's folder; created when the first round is kept
    bool keepNothing = false;  // keep the rounds of this run in memory only: no file is written
    int busyMs = 2000;         // how long a lock held by another program is waited for
};

// The history's folder: $XDG_DATA_HOME/keylark, or ~/.local/share/keylark without it (the
// variables as `getenv` gives them).
std::string DefaultHistoryDirectory(const std::function<const char*(const char*)>& getenv);
// The file in `directory`.
std::string HistoryFilePath(const std::string& directory);

class HistoryStore {
  public:
    // Called on the writer thread, once, when the file cannot be used any more.
    using Problem = std::function<void(const UiText& message)>;

    HistoryStore(HistoryContext context, Problem problem = {});
    // Who is told of a problem from now on.
    void SetProblem(Problem problem);
    // Writes what is queued, then stops the writer.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Keeps the round: in memory at once, in the file soon after, and tells the listeners.
    // Never waits on the disk.
    void Record(HistoryRound round);
    // `recorded` is called after each round recorded, on the thread that records it (so that
    // the progress window follows the rounds of every practice window); `owner` names it for
    // RemoveRecorded.
    void AddRecorded(const void* owner, std::function<void()> recorded);
    void RemoveRecorded(const void* owner);
    // The rounds of this run, oldest first.
    std::vector<HistoryRound> RunRounds() const;
    // Every round kept: the file's and those of this run that did not reach it, oldest first.
    // Waits for the writer.
    std::vector<HistoryRound> AllRounds();
    // The progress view's figures over AllRounds(). Waits for the writer.
    ProgressFigures Progress();
    // The scores of the last `count` rounds of groups kept, oldest first. Waits for the writer.
    std::vector<CopyScore> RecentScores(int count);
    // The settings of the last round kept, if there is one. Waits for the writer.
    std::optional<KeyedSettings> LastSettings();
    // A practice choice remembered between runs (empty when none was kept). Waits for the writer.
    std::string Setting(const std::string& key);
    // Remembers a practice choice: at once for Setting(), in the file soon after. Never waits on
    // the disk.
    void Remember(const std::string& key, const std::string& value);
    // Erases the history: the file's rounds and this run's. Waits for the writer.
    void Erase();
    // Waits until every round recorded so far has been written or given up.
    void WaitIdle();
    // The message the store gave, if it gave one.
    std::optional<UiText> Message() const;
    // True while rounds reach the file.
    bool Keeping() const;
    // From now on keep nothing (the file is let go: nothing more is written to it, and the
    // rounds recorded are kept in memory only, with this run's earlier ones), or keep again (the
    // rounds recorded from now on reach the file; those recorded meanwhile do not).
    void SetKeepNothing(bool keepNothing);
    bool KeepsNothing() const;

  private:
    // A write of run_[index], or work on the database (a read, the erase) run on the writer.
    struct Job {
        HistoryRound round;
        std::function<void(HistoryDatabase&)> work;
        std::function<void()> alone;  // work that opens no database
    };
    void Run();
    // Runs `work` on the writer thread and waits for it.
    void OnWriter(std::function<void(HistoryDatabase&)> work);
    void OnWriterAlone(std::function<void()> work);
    // The database to use (writer thread): the file, opened on first use, or, once it failed
    // or when nothing is kept, one in memory that holds the rounds of this run.
    HistoryDatabase& Database();
    void FallBack(const UiText& message);

    HistoryContext context_;
    Problem problem_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::vector<HistoryRound> run_;
    std::vector<std::pair<const void*, std::function<void()>>> recorded_;
    std::optional<UiText> message_;
    bool inMemory_ = false;
    // The writer thread's own: the database and the lock of the history's folder.
    std::unique_ptr<HistoryDatabase> db_;
    int lockFd_ = -1;
    std::vector<HistoryRound> handled_;  // the rounds of this run the writer has had
    std::thread writer_;
};

}  // namespace keylark
