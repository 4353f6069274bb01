// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The real-time clock of the audio output, injectable so that tests run in virtual time
// (tests/sound/virtual_time.h).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace keylark {

// What a worker's sleep that another thread may end early waits on (TimeSource::SleepOrWake).
struct Wakeup {
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    std::thread::id sleeper;  // a virtual time's worker that sleeps on it
};

class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Monotonic time [µs].
    virtual std::int64_t NowUs() = 0;
    // Blocks the calling thread until NowUs() >= us.
    virtual void SleepUntilUs(std::int64_t us) = 0;
    // A worker thread of the audio output (the stream feeder) calls ThreadStarts() first and
    // ThreadEnds() last, so that a virtual time knows whom it waits for.
    virtual void ThreadStarts() {}
    virtual void ThreadEnds() {}
    // A worker sleeps until NowUs() >= us or until another thread calls Wake(wakeup) (one that
    // came before this call counts); true when woken. A worker with nothing to do until it is
    // told waits here without using the processor.
    virtual bool SleepOrWake(std::int64_t us, Wakeup& wakeup);
    virtual void Wake(Wakeup& wakeup);
};

// std::chrono::steady_clock with real sleeping.
TimeSource& SteadyTime();

}  // namespace keylark
