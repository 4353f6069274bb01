// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/window_clock.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

namespace keylark {
namespace {

// Carries microsecond waits on millisecond QTimers: the shared clock hands out waits, and each
// owns its timer and the callback connected to it, so destroying a wait also ends its callback.
class QtWait final : public WindowWait {
  public:
    explicit QtWait(std::function<void()> due) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [due = std::move(due)] { due(); });
    }
    void Start(std::int64_t delayUs) override {
        // Adding 999 before dividing rounds up: 1000 gives 1 ms, 1001 gives 2, and a negative
        // delay, clamped to 0 first, gives 0.
        timer_.start(std::chrono::milliseconds((std::max<std::int64_t>(delayUs, 0) + 999) / 1000));
    }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }
    std::int64_t RemainingUs() const override {
        // Widened to 64 bits before multiplying, since beyond 2147483 ms the microseconds would
        // overflow 32 bits.
        return timer_.isActive() ? std::int64_t{std::max(timer_.remainingTime(), 0)} * 1000 : 0;
    }

  private:
    QTimer timer_;
};

class QtClock final : public WindowClock {
  public:
    std::unique_ptr<WindowWait> NewWait(std::function<void()> due) override {
        return std::make_unique<QtWait>(std::move(due));
    }
};

}  // namespace

WindowClock& QtWindowClock() {
    static QtClock clock;
    return clock;
}

}  // namespace keylark
