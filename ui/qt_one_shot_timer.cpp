// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/qt_one_shot_timer.h"

#include <utility>

#include "ui/step_dispatcher.h"

namespace keylark {

QtOneShotTimer::QtOneShotTimer(const QString& name, PlaybackClock& clock,
                               StepDispatcher& dispatcher, WindowClock& waits,
                               std::function<void()> handler, std::int32_t intervalMs,
                               QObject* parent)
    : QObject(parent),
      clock_(clock),
      wait_(waits.NewWait([this] {
          if (!rules_.Counting() || !Wait(rules_.DueUs())) rules_.CountdownEnded();
      })),
      rules_(clock, dispatcher.Rules(), *this, std::move(handler), intervalMs) {
    setObjectName(name);
}

bool QtOneShotTimer::Wait(std::int64_t dueUs) {
    const std::int64_t delayUs = clock_.RealDelayUntilUs(dueUs);
    if (delayUs <= 0) return false;
    // The window clock rounds up: a countdown never ends before its due time has been reached.
    wait_->Start(delayUs);
    return true;
}

void QtOneShotTimer::Start(std::int64_t dueUs) {
    if (!Wait(dueUs)) wait_->Start(0);
}

void QtOneShotTimer::Stop() {
    wait_->Stop();
}

}  // namespace keylark
