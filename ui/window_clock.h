// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The waits of the windows' event loop: every timer a window keys or counts down with (the
// one-shot timers of its keyer, the display cues, the copy's grace) waits through one of these.
// The program's waits are precise QTimers in real time (QtWindowClock); a test's clock can let
// its own time pass instead, so that a window's logic is checked without waiting for it.

#include <cstdint>
#include <functional>
#include <memory>

namespace keylark {

// One wait of the event loop: after its delay it calls back once, on the window's thread.
class WindowWait {
  public:
    virtual ~WindowWait() = default;
    // Calls back once `delayUs` has passed; replaces a wait that runs. A delay of 0 (or less)
    // calls back at the next turn of the event loop.
    virtual void Start(std::int64_t delayUs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    // What is left of the running wait [µs]; 0 when none runs.
    virtual std::int64_t RemainingUs() const = 0;
};

class WindowClock {
  public:
    virtual ~WindowClock() = default;
    // A wait that calls `due` back, stopped when it goes.
    virtual std::unique_ptr<WindowWait> NewWait(std::function<void()> due) = 0;
};

// Precise single-shot QTimers, delays rounded up to whole milliseconds (a wait never ends
// early).
WindowClock& QtWindowClock();

}  // namespace keylark
