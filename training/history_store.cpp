// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/history_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "keying/keylark_error.h"

namespace keylark {

namespace {

// Creates `dir` and its parents (mode 0700 for the ones it makes).
void MakeDirectories(const std::string& dir) {
    // Makes one prefix of the path per turn, parents first. For "/a/b" it starts past the leading
    // slash and makes "/a" at 2 and "/a/b" at 4, the end of the string counting as a separator. A
    // prefix that exists already is passed over, so a second run changes nothing.
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw KeylarkError(Tr("HistoryStore", "无法建立历史记录文件夹 %1：%2")
                                   .Arg(UiText(dir))
                                   .Arg(UiText(std::strerror(errno))));
        }
    }
}

}  // namespace

std::string DefaultHistoryDirectory(const std::function<const char*(const char*)>& getenv) {
    // An unset or empty variable fails this test like a relative path and leads to the HOME
    // branch.
    const char* data = getenv("XDG_DATA_HOME");
    // Relative paths in XDG_DATA_HOME are invalid and ignored, as the base directory rules say.
    if (data && data[0] == '/') return std::string(data) + "/keylark";
    const char* home = getenv("HOME");
    // Without HOME the path starts at the root, since a null pointer must not reach std::string.
    return std::string(home ? home : "") + "/.local/share/keylark";
}

std::string HistoryFilePath(const std::string& directory) {
    return directory + "/history.sqlite3";
}

// The thread starts in the body, when the members it uses are all initialised. No file is touched
// here: the database is opened by the first job that needs one.
HistoryStore::HistoryStore(HistoryContext context, Problem problem)
    : context_(std::move(context)), problem_(std::move(problem)) {
    writer_ = std::thread([this] { Run(); });
}

// The order matters. Run() leaves its loop only with an empty queue, so joining first lets the
// queued rounds be written. After the join nobody else uses db_ and lockFd_, and the database is
// closed before the folder's lock is let go, so that another Keylark cannot get the lock while
// this one still has the file open.
HistoryStore::~HistoryStore() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
    db_.reset();
    if (lockFd_ >= 0) close(lockFd_);
}

// Both containers get the round under one lock, so run_ and the queue hold the rounds in the same
// order even with several recording threads.
void HistoryStore::Record(HistoryRound round) {
    {
        const std::lock_guard lock(mutex_);
        run_.push_back(round);
        jobs_.push_back({std::move(round), {}, {}});
    }
    wake_.notify_all();
    // The listeners are copied and called without the mutex, which is not recursive: a listener
    // may call RunRounds() or RemoveRecorded() without blocking itself.
    std::vector<std::function<void()>> listeners;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [owner, recorded] : recorded_) listeners.push_back(recorded);
    }
    for (const auto& recorded : listeners) recorded();
}

void HistoryStore::AddRecorded(const void* owner, std::function<void()> recorded) {
    const std::lock_guard lock(mutex_);
    recorded_.emplace_back(owner, std::move(recorded));
}

void HistoryStore::RemoveRecorded(const void* owner) {
    const std::lock_guard lock(mutex_);
    std::erase_if(recorded_, [owner](const auto& r) { return r.first == owner; });
}

std::vector<HistoryRound> HistoryStore::RunRounds() const {
    const std::lock_guard lock(mutex_);
    return run_;
}

std::optional<UiText> HistoryStore::Message() const {
    const std::lock_guard lock(mutex_);
    return message_;
}

bool HistoryStore::Keeping() const {
    const std::lock_guard lock(mutex_);
    return !inMemory_ && !context_.keepNothing;
}

bool HistoryStore::KeepsNothing() const {
    const std::lock_guard lock(mutex_);
    return context_.keepNothing;
}

// The change runs as a job in queue order, so rounds recorded before the call are still handled
// under the old setting.
void HistoryStore::SetKeepNothing(bool keepNothing) {
    OnWriterAlone([this, keepNothing] {
        bool failed;
        {
            const std::lock_guard lock(mutex_);
            if (context_.keepNothing == keepNothing) return;
            context_.keepNothing = keepNothing;
            failed = inMemory_;
        }
        if (failed) return;  // in memory already, and so it stays
        // The database goes before the lock that guards it. When keeping again, db_ stays null and
        // the next job that needs it opens the file through Database().
        db_.reset();
        if (lockFd_ >= 0) {
            close(lockFd_);
            lockFd_ = -1;
        }
        if (keepNothing) {
            db_ = std::make_unique<HistoryDatabase>(":memory:", 0);
            // The memory database starts empty, so the rounds the writer has had are copied into
            // it for the reads to find.
            for (const HistoryRound& r : handled_) db_->Write(r);
        }
    });
}

// An empty queue is not enough, because the writer takes a job out before it runs it; busy_ covers
// that time.
void HistoryStore::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

// The job refers to `work` and `done` on this stack frame, which stays alive because get() blocks
// until the job has finished. An exception in the work is carried over and thrown here, in the
// caller. Must not be called on the writer thread, which would then wait for itself.
void HistoryStore::OnWriter(std::function<void(HistoryDatabase&)> work) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({{},
                         [&work, &done](HistoryDatabase& db) {
                             try {
                                 work(db);
                                 done.set_value();
                             } catch (...) {
                                 done.set_exception(std::current_exception());
                             }
                         },
                         {}});
    }
    wake_.notify_all();
    finished.get();
}

// Like OnWriter(), but Run() does not call Database() first, so a change of the setting never
// opens the file just to close it.
void HistoryStore::OnWriterAlone(std::function<void()> work) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({{}, {}, [&work, &done] {
                             try {
                                 work();
                                 done.set_value();
                             } catch (...) {
                                 done.set_exception(std::current_exception());
                             }
                         }});
    }
    wake_.notify_all();
    finished.get();
}

// The read queues behind the rounds recorded before it, so it sees them without a WaitIdle().
std::vector<HistoryRound> HistoryStore::AllRounds() {
    std::vector<HistoryRound> rounds;
    OnWriter([&rounds](HistoryDatabase& db) { rounds = db.Rounds(); });
    return rounds;
}

ProgressFigures HistoryStore::Progress() {
    ProgressFigures figures;
    OnWriter([&figures](HistoryDatabase& db) { figures = db.Progress(); });
    return figures;
}

std::vector<CopyScore> HistoryStore::RecentScores(int count) {
    std::vector<CopyScore> scores;
    OnWriter([&scores, count](HistoryDatabase& db) { scores = db.RecentScores(count); });
    return scores;
}

void HistoryStore::SetProblem(Problem problem) {
    const std::lock_guard lock(mutex_);
    problem_ = std::move(problem);
}

std::optional<KeyedSettings> HistoryStore::LastSettings() {
    std::optional<KeyedSettings> settings;
    OnWriter([&settings](HistoryDatabase& db) { settings = db.LastSettings(); });
    return settings;
}

std::string HistoryStore::Setting(const std::string& key) {
    std::string value;
    OnWriter([&key, &value](HistoryDatabase& db) { value = db.Setting(key); });
    return value;
}

void HistoryStore::Remember(const std::string& key, const std::string& value) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({{},
                         [this, key, value](HistoryDatabase& db) {
                             try {
                                 db.SetSetting(key, value);
                             } catch (const std::exception& e) {
                                 FallBack(MessageOf(e));
                                 // FallBack() has replaced the database, so `db` refers to a
                                 // destroyed object; db_ is the new one.
                                 db_->SetSetting(key, value);
                             }
                         },
                         {}});
    }
    wake_.notify_all();
}

// The count is taken at the call. With 3 rounds in run_ and a fourth recorded while the erase
// waits in the queue, the first 3 are removed and the fourth stays.
void HistoryStore::Erase() {
    std::size_t count;
    {
        const std::lock_guard lock(mutex_);
        count = run_.size();
    }
    OnWriter([this, count](HistoryDatabase& db) {
        // Comes first: if it throws, handled_ and run_ are left as they were and the caller gets
        // the error. handled_ is cleared too, or a later FallBack() would bring the erased rounds
        // back.
        db.Erase();
        handled_.clear();
        const std::lock_guard lock(mutex_);
        run_.erase(run_.begin(), run_.begin() + static_cast<std::ptrdiff_t>(count));
    });
}

// Runs on the writer thread only, which is why db_ and lockFd_ need no mutex. A failure to open
// the file does not reach the caller: FallBack() puts a memory database in its place.
HistoryDatabase& HistoryStore::Database() {
    if (db_) return *db_;
    bool memory;
    {
        const std::lock_guard lock(mutex_);
        memory = inMemory_ || context_.keepNothing;
    }
    if (!memory) {
        try {
            MakeDirectories(context_.directory);
            const std::string lockPath = context_.directory + "/history.lock";
            // Close-on-exec matters for the lock: a program started from this one would otherwise
            // inherit the descriptor and could hold the lock after Keylark has closed its own.
            lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lockFd_ < 0) {
                throw KeylarkError(Tr("HistoryStore", "无法打开 %1：%2")
                                       .Arg(UiText(lockPath))
                                       .Arg(UiText(std::strerror(errno))));
            }
            // One Keylark at a time writes the history; a second one keeps its rounds in memory.
            if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
                close(lockFd_);
                lockFd_ = -1;
                throw KeylarkError(Tr("HistoryStore", "另一个 Keylark 正在使用历史记录 %1")
                                       .Arg(UiText(HistoryFilePath(context_.directory))));
            }
            db_ = std::make_unique<HistoryDatabase>(HistoryFilePath(context_.directory),
                                                    context_.busyMs);
            return *db_;
        } catch (const std::exception& e) {
            FallBack(MessageOf(e));
            return *db_;
        }
    }
    // No rounds need copying here, since SetKeepNothing() and FallBack() fill the memory databases
    // they make.
    db_ = std::make_unique<HistoryDatabase>(":memory:", 0);
    return *db_;
}

// Nothing sets inMemory_ back, so the file is not tried again in this run. The round being written
// is not yet in handled_: if the fourth fails, the 3 before it are copied here and Run() writes
// the fourth itself.
void HistoryStore::FallBack(const UiText& reason) {
    const UiText message =
        Tr("HistoryStore", "%1。本次练习的成绩只保存在内存中，程序关闭后不再保留").Arg(reason);
    Problem problem;
    {
        const std::lock_guard lock(mutex_);
        inMemory_ = true;
        // Said once: the first problem is the one that sent the run into memory.
        if (!message_) {
            message_ = message;
            problem = problem_;
        }
    }
    db_ = std::make_unique<HistoryDatabase>(":memory:", 0);
    for (const HistoryRound& r : handled_) db_->Write(r);
    // Called without the mutex, so the callback may ask for Message() or Keeping(). On a later
    // fall back `problem` is still empty and nothing is said.
    if (problem) problem(message);
}

void HistoryStore::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Stopping alone does not end the loop: with 3 jobs queued, all 3 run before the writer
        // leaves.
        if (jobs_.empty()) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the removal, so WaitIdle() cannot see an empty queue with
        // busy_ still false. The job itself runs unlocked, which keeps Record() from waiting on
        // the disk.
        busy_ = true;
        lock.unlock();
        if (job.alone) {
            job.alone();
        } else if (job.work) {
            job.work(Database());
        } else {
            try {
                Database().Write(job.round);
            } catch (const std::exception& e) {
                // The round was rolled back: it goes where the run's others go now.
                FallBack(MessageOf(e));
                db_->Write(job.round);
            }
            // Added only after the write, otherwise FallBack() would copy the round and the retry
            // would write it a second time.
            handled_.push_back(std::move(job.round));
        }
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace keylark
