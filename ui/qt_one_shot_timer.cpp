// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/qt_one_shot_timer.h"

#include <chrono>
#include <utility>

#include "ui/step_dispatcher.h"

namespace keylark {

QtOneShotTimer::QtOneShotTimer(const QString& name, PlaybackClock& clock,
                               StepDispatcher& dispatcher, std::function<void()> handler,
                               std::int32_t intervalMs, QObject* parent)
    : QObject(parent),
      clock_(clock),
      rules_(clock, dispatcher.Rules(), *this, std::move(handler), intervalMs) {
    setObjectName(name);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!rules_.Counting() || !Wait(rules_.DueUs())) rules_.CountdownEnded();
    });
}

bool QtOneShotTimer::Wait(std::int64_t dueUs) {
    const std::int64_t delayUs = clock_.RealDelayUntilUs(dueUs);
    if (delayUs <= 0) return false;
    // Rounded up: a countdown never ends before its logical due time has been reached.
    timer_.start(std::chrono::milliseconds((delayUs + 999) / 1000));
    return true;
}

void QtOneShotTimer::Start(std::int64_t dueUs) {
    if (!Wait(dueUs)) timer_.start(std::chrono::milliseconds(0));
}

void QtOneShotTimer::Stop() {
    timer_.stop();
}

}  // namespace keylark
