// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One of the window's one-shot timers on a clock whose countdowns its owner ends itself: the
// renderer, whose time line never waits, and the tests' rigs. The timer rules with a countdown
// that only remembers; the owner asks which timer falls due first and ends its countdown.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

#include "keying/timer_rules.h"

namespace keylark {

class DrivenTimer final : public OneShotTimer, private Countdown {
  public:
    DrivenTimer(PlaybackClock& clock, StepRules& steps, std::function<void()> handler,
                std::int32_t intervalMs)
        : rules_(clock, steps, *this, std::move(handler), intervalMs) {}
    void SetEnabled(bool enabled) override { rules_.SetEnabled(enabled); }
    bool Enabled() const override { return rules_.Enabled(); }
    void SetInterval(std::int32_t ms) override { rules_.SetInterval(ms); }
    std::int32_t Interval() const override { return rules_.Interval(); }

    bool FallsDue() const { return rules_.Counting(); }
    std::int64_t DueUs() const { return rules_.DueUs(); }
    std::uint64_t Order() const { return rules_.Order(); }
    // The countdown has run out: the event goes to the step rules.
    void CountdownEnded() { rules_.CountdownEnded(); }

  private:
    void Start(std::int64_t) override {}
    void Stop() override {}
    TimerRules rules_;
};

// The timer whose countdown ends first (ties in arming order), or null when none is counting.
inline DrivenTimer* FirstDue(std::initializer_list<DrivenTimer*> timers) {
    DrivenTimer* next = nullptr;
    for (DrivenTimer* t : timers) {
        if (!t->FallsDue()) continue;
        if (!next || t->DueUs() < next->DueUs() ||
            (t->DueUs() == next->DueUs() && t->Order() < next->Order())) {
            next = t;
        }
    }
    return next;
}

}  // namespace keylark
