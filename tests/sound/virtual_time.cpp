// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/virtual_time.h"

#include <algorithm>
#include <utility>

namespace keylark {

// Keeps a clock that moves only in the driver's SleepUntilUs, once no registered worker is
// running. mutex_ guards now_ and each worker's wake time, and sleepers wait on changed_. A thread
// has to call ThreadStarts before its first sleep, or it is taken for the driver.
std::int64_t VirtualTime::NowUs() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualTime::WorkersAsleepLocked() const {
    return std::all_of(workers_.begin(), workers_.end(),
                       [this](const auto& w) { return w.second > now_; });
}

void VirtualTime::WaitForWorkersLocked(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return WorkersAsleepLocked(); });
}

void VirtualTime::SleepUntilUs(std::int64_t us) {
    std::unique_lock lock(mutex_);
    const auto self = workers_.find(std::this_thread::get_id());
    if (self != workers_.end()) {
        if (us <= now_) return;
        self->second = us;
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= us; });
        return;
    }
    // The driver: from one worker deadline to the next, letting the workers run at each.
    WaitForWorkersLocked(lock);
    // With now_ at 0, us at 100 and workers due at 30 and 250, the clock stops at 30, waits until
    // the first worker sleeps again, then goes on to 100 at most.
    while (now_ < us) {
        std::int64_t next = us;
        // No entry is kRunning here; its -1 would win the minimum and set the clock back.
        for (const auto& w : workers_) next = std::min(next, w.second);
        now_ = next;
        for (auto& w : workers_) {
            if (w.second <= now_) w.second = kRunning;
        }
        changed_.notify_all();
        WaitForWorkersLocked(lock);
    }
}

void VirtualTime::ThreadStarts() {
    std::lock_guard lock(mutex_);
    workers_[std::this_thread::get_id()] = kRunning;
}

void VirtualTime::ThreadEnds() {
    std::lock_guard lock(mutex_);
    workers_.erase(std::this_thread::get_id());
    changed_.notify_all();
}

bool VirtualTime::SleepOrWake(std::int64_t us, Wakeup& wakeup) {
    std::unique_lock lock(mutex_);
    const auto self = workers_.find(std::this_thread::get_id());
    if (self == workers_.end()) {
        // SleepUntilUs locks mutex_ itself, and one thread must not lock a std::mutex twice.
        lock.unlock();
        SleepUntilUs(us);
        return false;
    }
    if (!wakeup.woken && us > now_) {
        wakeup.sleeper = self->first;
        self->second = us;
        changed_.notify_all();
        changed_.wait(lock, [&] { return wakeup.woken || now_ >= us; });
        self->second = kRunning;
        wakeup.sleeper = {};
    }
    // Clearing the flag uses up the wake, even one that came before the sleep and so skipped it.
    return std::exchange(wakeup.woken, false);
}

void VirtualTime::Wake(Wakeup& wakeup) {
    std::lock_guard lock(mutex_);
    wakeup.woken = true;
    // The sleeper runs now: the driver's next sleep waits for it to sleep again.
    const auto sleeper = workers_.find(wakeup.sleeper);
    if (sleeper != workers_.end()) sleeper->second = kRunning;
    changed_.notify_all();
}

// A negative us counts as 0; the driver then still waits until the workers sleep.
void VirtualTime::AdvanceUs(std::int64_t us) {
    SleepUntilUs(NowUs() + std::max<std::int64_t>(us, 0));
}

}  // namespace keylark
