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
      dispatcher_(dispatcher),
      handler_(std::move(handler)),
      interval_(intervalMs) {
    setObjectName(name);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtOneShotTimer::FallDue);
}

void QtOneShotTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) {
        Arm();
    } else {
        Disarm();
    }
}

void QtOneShotTimer::SetInterval(std::int32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Arm();
}

void QtOneShotTimer::Arm() {
    ++arming_;
    timer_.stop();
    if (interval_ <= 0) return;
    dueUs_ = clock_.NowUs() + std::int64_t{interval_} * 1000;
    const std::int64_t delayUs = clock_.RealDelayUntilUs(dueUs_);
    // Rounded up: a countdown never ends before its logical due time has been reached.
    const std::int64_t delayMs = delayUs <= 0 ? 0 : (delayUs + 999) / 1000;
    timer_.start(std::chrono::milliseconds(delayMs));
}

void QtOneShotTimer::Disarm() {
    ++arming_;
    timer_.stop();
}

void QtOneShotTimer::FallDue() {
    const std::uint64_t arming = arming_;
    const std::int64_t due = dueUs_;
    dispatcher_.Deliver(
        due, [this, arming] { return enabled_ && arming_ == arming; },
        [this, due, arming] {
            clock_.AdvanceTo(due);
            // A timer that its handler leaves running goes on, counting from the handler's end.
            try {
                handler_();
            } catch (...) {
                if (enabled_ && arming_ == arming) Arm();
                throw;
            }
            if (enabled_ && arming_ == arming) Arm();
        });
}

}  // namespace keylark
