// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The real-time clock of the audio output, injectable so that tests run in virtual time
// (tests/sound/virtual_time.h).

#include <cstdint>

namespace keylark {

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
};

// std::chrono::steady_clock with real sleeping.
TimeSource& SteadyTime();

}  // namespace keylark
