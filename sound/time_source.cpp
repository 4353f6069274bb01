// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/time_source.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

namespace keylark {
namespace {

// Gives the sound code its real clock and a worker's sleep that another thread can cut short.
// SleepOrWake and Wake meet only in the Wakeup they are given: its mutex guards the flag, and the
// flag, not the notification, carries the message.
class SteadyTimeSource final : public TimeSource {
  public:
    std::int64_t NowUs() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntilUs(std::int64_t us) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::microseconds(us))));
    }
};

}  // namespace

bool TimeSource::SleepOrWake(std::int64_t us, Wakeup& wakeup) {
    std::unique_lock lock(wakeup.mutex);
    // Where the steady clock counts nanoseconds, the conversion multiplies by 1000, so a far-off
    // time such as INT64_MAX is capped first and cannot overflow.
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::microseconds(std::min<std::int64_t>(us, INT64_MAX / 1000))));
    // Time itself is the steady clock's here (a source that is not must override this).
    wakeup.changed.wait_until(lock, deadline, [&] { return wakeup.woken; });
    // Taking the flag clears it under the lock, so one wake ends one sleep; several wakes before
    // it count as one.
    return std::exchange(wakeup.woken, false);
}

void TimeSource::Wake(Wakeup& wakeup) {
    std::lock_guard lock(wakeup.mutex);
    wakeup.woken = true;
    wakeup.changed.notify_all();
}

TimeSource& SteadyTime() {
    static SteadyTimeSource steady;
    return steady;
}

}  // namespace keylark
