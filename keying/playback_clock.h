// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>

namespace keylark {

// The time line shared by the blocking waits, the tones and the one-shot timers [µs].
//
// Logical time advances by exactly the length of every wait and tone, so the rhythm the engine
// asks for is the rhythm that is heard, whatever the cost of the code between two calls. When the
// user-interface thread has been idle, logical time catches up with real time. A timer that is
// armed at logical time T with interval I falls due at logical time T + I; its real-time
// countdown is RealDelayUntilUs(T + I), and when it is delivered the clock is told AdvanceTo(T + I)
// so that the next sound starts exactly there.
class PlaybackClock {
  public:
    virtual ~PlaybackClock() = default;
    virtual std::int64_t NowUs() = 0;
    virtual std::int64_t RealDelayUntilUs(std::int64_t logicalUs) = 0;
    virtual void AdvanceTo(std::int64_t logicalUs) = 0;
};

}  // namespace keylark
