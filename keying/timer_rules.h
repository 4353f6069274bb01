// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>
#include <functional>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "keying/step_rules.h"

namespace keylark {

// The real-time wait behind a one-shot timer, provided by the event loop (a QTimer in the
// program, the virtual clock in tests). When the wait has run out the host calls
// TimerRules::CountdownEnded().
class Countdown {
  public:
    virtual ~Countdown() = default;
    // Waits until the clock's logical time `dueUs` (its real-time distance is the clock's
    // RealDelayUntilUs); replaces a wait that is running.
    virtual void Start(std::int64_t dueUs) = 0;
    virtual void Stop() = 0;
};

// One of the window's one-shot timers, on the playback clock's logical time line.
//
// Enabling a disabled timer starts its countdown; enabling an enabled one changes nothing; a
// different interval on an enabled timer restarts the countdown, the same interval changes
// nothing; an interval of 0 (or less) never falls due. Arming at logical time T with interval I
// makes the timer due at T + I. The event goes through the step rules, which hold it while a step
// is busy; when it runs, the clock is first advanced to T + I, so that the next sound starts
// exactly there. An event held from an earlier arming, or of a timer turned off meanwhile, is
// dropped. A handler that leaves its timer running gets the next event one interval after it has
// returned. The timer is part of the state that a withdrawn step puts back: it registers itself
// with the step rules and takes itself back when it goes, so the rules must outlive it.
class TimerRules : public OneShotTimer, public StepState {
  public:
    TimerRules(PlaybackClock& clock, StepRules& steps, Countdown& countdown,
               std::function<void()> handler, std::int32_t intervalMs);
    ~TimerRules() override;
    TimerRules(const TimerRules&) = delete;
    TimerRules& operator=(const TimerRules&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }

    // Logical time the running countdown ends at [µs]; meaningful while Counting().
    std::int64_t DueUs() const { return dueUs_; }
    // Arming order among the timers of the same step rules (ties of DueUs go by it).
    std::uint64_t Order() const { return order_; }
    // Whether a countdown is running (enabled with a positive interval, not yet fallen due).
    bool Counting() const { return counting_; }

    // The host's wait has run out.
    void CountdownEnded();

    // The timer as it is now, to be put back (countdown included) when a step is withdrawn.
    std::function<void()> Save() override;

  private:
    void Arm();
    void Disarm();
    bool StillArmed(std::uint64_t arming) const { return enabled_ && arming_ == arming; }

    PlaybackClock& clock_;
    StepRules& steps_;
    Countdown& countdown_;
    std::function<void()> handler_;
    bool enabled_ = false;
    bool counting_ = false;
    std::int32_t interval_ = 0;
    std::int64_t dueUs_ = 0;
    std::uint64_t order_ = 0;
    std::uint64_t arming_ = 0;  // counts armings, so an event held from an old one is dropped
};

}  // namespace keylark
