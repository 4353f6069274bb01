// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/timer_rules.h"

#include <utility>

namespace keylark {

// Runs a one-shot timer: Arm sets the due time and starts the countdown, CountdownEnded hands the
// event to the step rules, and the handler's return arms it again. The number in arming_ ties
// these together, as an event runs only while its number is still current. Nothing counts until
// SetEnabled(true).
TimerRules::TimerRules(PlaybackClock& clock, StepRules& steps, Countdown& countdown,
                       std::function<void()> handler, std::int32_t intervalMs)
    : clock_(clock),
      steps_(steps),
      countdown_(countdown),
      handler_(std::move(handler)),
      interval_(intervalMs) {
    steps_.AddState(*this);
}

TimerRules::~TimerRules() {
    steps_.RemoveState(*this);
}

void TimerRules::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        Arm();
    } else {
        Disarm();
    }
}

void TimerRules::SetInterval(std::int32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Arm();
}

void TimerRules::Arm() {
    // A new number outdates an event still held from the previous countdown, even when the
    // interval is 0.
    ++arming_;
    order_ = steps_.NextOrder();
    if (interval_ <= 0) {
        counting_ = false;
        countdown_.Stop();
        return;
    }
    // Widened to 64 bits before the milliseconds become microseconds: 250 ms adds 250000.
    dueUs_ = clock_.NowUs() + std::int64_t{interval_} * 1000;
    counting_ = true;
    countdown_.Start(dueUs_);
}

void TimerRules::Disarm() {
    ++arming_;
    counting_ = false;
    countdown_.Stop();
}

std::function<void()> TimerRules::Save() {
    // Captures `this`, so the returned function must not be called after the timer is gone.
    return [this, enabled = enabled_, counting = counting_, interval = interval_, due = dueUs_,
            order = order_, arming = arming_] {
        enabled_ = enabled;
        counting_ = counting;
        interval_ = interval;
        dueUs_ = due;
        order_ = order;
        arming_ = arming;
        if (counting_) {
            countdown_.Start(dueUs_);
        } else {
            countdown_.Stop();
        }
    };
}

void TimerRules::CountdownEnded() {
    if (!counting_) return;
    // Cleared first, so a second call without a new countdown does nothing.
    counting_ = false;
    const std::uint64_t arming = arming_;
    const std::int64_t due = dueUs_;
    steps_.Deliver(
        due, order_, [this, arming] { return StillArmed(arming); },
        [this, due, arming] {
            clock_.AdvanceTo(due);
            try {
                handler_();
            } catch (...) {
                if (StillArmed(arming)) Arm();
                throw;
            }
            // If the handler disabled the timer or changed its interval, the number differs and
            // that choice stands.
            if (StillArmed(arming)) Arm();
        },
        this);
}

}  // namespace keylark
