// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "keying/timer_rules.h"
#include "ui/window_clock.h"

namespace keylark {

class StepDispatcher;

// One of the window's one-shot timers: the rules of keying/timer_rules.h, with a wait of the
// window's clock (ui/window_clock.h) as the real-time wait. The wait lasts the real time the
// playback clock says is left until the logical due time; its end is forwarded to the rules,
// which hand the event to the step dispatcher. When the playback clock has not got there by then
// (a stalled sound server holds it), it waits again for what is left.
class QtOneShotTimer : public QObject, public OneShotTimer, private Countdown {
  public:
    QtOneShotTimer(const QString& name, PlaybackClock& clock, StepDispatcher& dispatcher,
                   WindowClock& waits, std::function<void()> handler, std::int32_t intervalMs,
                   QObject* parent = nullptr);

    void SetEnabled(bool enabled) override { rules_.SetEnabled(enabled); }
    bool Enabled() const override { return rules_.Enabled(); }
    void SetInterval(std::int32_t ms) override { rules_.SetInterval(ms); }
    std::int32_t Interval() const override { return rules_.Interval(); }

    // Logical time the running countdown ends at [µs]; meaningful while Counting().
    std::int64_t DueUs() const { return rules_.DueUs(); }
    bool Counting() const { return rules_.Counting(); }

  private:
    void Start(std::int64_t dueUs) override;
    void Stop() override;
    // Starts the wait for the real time left until `dueUs`; false when none is left.
    bool Wait(std::int64_t dueUs);

    PlaybackClock& clock_;
    std::unique_ptr<WindowWait> wait_;
    TimerRules rules_;
};

}  // namespace keylark
