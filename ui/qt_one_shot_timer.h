#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"

namespace keylark {

class StepDispatcher;

// One of the window's one-shot timers over a QTimer (precise, single shot).
//
// Enabling a disabled timer starts its countdown; enabling an enabled one changes nothing; a
// different interval on an enabled timer restarts the countdown, the same interval changes
// nothing; an interval of 0 (or less) never falls due. Countdowns run in the logical time of the
// playback clock: arming at logical time T with interval I makes the timer due at T + I; the
// QTimer waits the real time the clock says is left until then, and the clock is advanced to
// T + I before the handler runs. The event goes through the dispatcher, which holds it while a
// step is in progress. Every handler of the window turns its own timer off; one that leaves it
// running gets the next event one interval after it has returned.
class QtOneShotTimer : public QObject, public OneShotTimer {
  public:
    QtOneShotTimer(const QString& name, PlaybackClock& clock, StepDispatcher& dispatcher,
                   std::function<void()> handler, std::int32_t intervalMs,
                   QObject* parent = nullptr);

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }

    // Logical time the running countdown ends at [µs]; meaningful while Counting().
    std::int64_t DueUs() const { return dueUs_; }
    // Whether a countdown is running (enabled with a positive interval, not yet fallen due).
    bool Counting() const { return timer_.isActive(); }

  private:
    void Arm();
    void Disarm();
    void FallDue();

    PlaybackClock& clock_;
    StepDispatcher& dispatcher_;
    std::function<void()> handler_;
    QTimer timer_;
    bool enabled_ = false;
    std::int32_t interval_ = 0;
    std::int64_t dueUs_ = 0;
    std::uint64_t arming_ = 0;  // counts armings, so an event held from an old one is dropped
};

}  // namespace keylark
