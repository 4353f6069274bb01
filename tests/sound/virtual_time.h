// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The audio output's clock for tests: time that passes only when the test says so.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "sound/time_source.h"

namespace keylark {

// Time that passes only when the driving thread sleeps, in lock step with the worker threads.
//
// The driving thread is any thread that has not called ThreadStarts() (the test, standing for
// the user-interface thread). Its SleepUntilUs(t) moves time forward from one worker deadline to
// the next until t, and each time waits until every worker has run as far as it can at that
// instant and sleeps again (or has ended). A worker's SleepUntilUs only waits for that. So a run
// with a feeder thread is as deterministic as one without: the driver always sees what the
// workers have done by the virtual instant it wakes at. A worker must sleep only on this time
// source (or end); one that blocks on anything else stops the driver.
class VirtualTime final : public TimeSource {
  public:
    explicit VirtualTime(std::int64_t startUs = 1'000'000) : now_(startUs) {}
    std::int64_t NowUs() override;
    void SleepUntilUs(std::int64_t us) override;
    void ThreadStarts() override;
    void ThreadEnds() override;
    // The driver sleeps `us` (the user-interface thread was busy for that long).
    void AdvanceUs(std::int64_t us);
    // The driver's Wake() lets the worker run before the driver's next sleep goes on.
    bool SleepOrWake(std::int64_t us, Wakeup& wakeup) override;
    void Wake(Wakeup& wakeup) override;

  private:
    static constexpr std::int64_t kRunning = -1;
    bool WorkersAsleepLocked() const;
    void WaitForWorkersLocked(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t now_;
    // Worker threads: the time each sleeps until, kRunning while it runs.
    std::map<std::thread::id, std::int64_t> workers_;
};

}  // namespace keylark
