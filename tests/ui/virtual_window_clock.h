// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The windows' clock in virtual time, for window tests that check logic rather than rhythm.
//
// Every wait of the windows (their keyers' timers, the display cues, the copy's grace) ends when
// the virtual time reaches it, and the time passes only while the test waits (WaitFor, Pass): it
// jumps to the end of the first wait that falls due, or to the next time the sound's feeder
// thread wakes, and at every instant the event loop first runs what came up at it (input, posted
// work, the waits due there, in the order they were started). So a window keys a round of a
// minute in milliseconds, and the order of what happens is the order the windows asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/sound/virtual_time.h"
#include "ui/window_clock.h"

namespace keylark::testing {

class VirtualWindowClock final : public WindowClock {
  public:
    explicit VirtualWindowClock(VirtualTime& time) : time_(time) {}
    ~VirtualWindowClock() override;
    VirtualWindowClock(const VirtualWindowClock&) = delete;
    VirtualWindowClock& operator=(const VirtualWindowClock&) = delete;

    std::unique_ptr<WindowWait> NewWait(std::function<void()> due) override;

    // Lets time pass until `done` holds, for at most `timeoutMs`; whether it holds.
    [[nodiscard]] bool WaitFor(const std::function<bool()>& done, std::int64_t timeoutMs);
    // Lets `ms` pass.
    void Pass(std::int64_t ms);
    // The virtual time [ms].
    std::int64_t NowMs() { return time_.NowUs() / 1000; }

  private:
    class Wait;
    // Runs the event loop and the waits that are due, until nothing is left at this instant.
    void RunDue();
    // The wait due first (ties in the order they were started), or null when none runs.
    Wait* FirstDue() const;
    // Moves the time to the next instant anything is due, no later than `limitUs`; false when
    // nothing waits on the time.
    bool JumpUntil(std::int64_t limitUs);

    VirtualTime& time_;
    std::vector<Wait*> waits_;
    std::uint64_t started_ = 0;
};

}  // namespace keylark::testing
