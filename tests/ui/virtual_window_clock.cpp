// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/ui/virtual_window_clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <utility>

namespace keylark::testing {

// Drives window timers in virtual time. Each wait enters itself in the clock's list on
// construction and leaves it on destruction, so the clock must outlive its waits. WaitFor and Pass
// alternate two steps: RunDue empties the event loop and fires due waits at the present instant,
// then JumpUntil moves the shared time on to the next one. Running before jumping matters, since
// work handled now may start a wait that ends sooner than those already listed.
class VirtualWindowClock::Wait final : public WindowWait {
  public:
    Wait(VirtualWindowClock& clock, std::function<void()> due)
        : clock_(clock), due_(std::move(due)) {
        clock_.waits_.push_back(this);
    }
    ~Wait() override { std::erase(clock_.waits_, this); }

    void Start(std::int64_t delayUs) override {
        // A negative delay counts as 0, due at once. Starting again replaces the old deadline and
        // takes a new order number, so the wait goes behind others due at the same microsecond.
        dueUs = clock_.time_.NowUs() + std::max<std::int64_t>(delayUs, 0);
        order = ++clock_.started_;
        active = true;
    }
    void Stop() override { active = false; }
    bool Active() const override { return active; }
    std::int64_t RemainingUs() const override {
        return active ? std::max<std::int64_t>(dueUs - clock_.time_.NowUs(), 0) : 0;
    }
    void Run() {
        // Cleared before the callback, so that a callback that starts this wait again leaves it
        // active.
        active = false;
        due_();
    }

    bool active = false;
    std::int64_t dueUs = 0;
    std::uint64_t order = 0;

  private:
    VirtualWindowClock& clock_;
    std::function<void()> due_;
};

VirtualWindowClock::~VirtualWindowClock() = default;

std::unique_ptr<WindowWait> VirtualWindowClock::NewWait(std::function<void()> due) {
    return std::make_unique<Wait>(*this, std::move(due));
}

VirtualWindowClock::Wait* VirtualWindowClock::FirstDue() const {
    Wait* first = nullptr;
    for (Wait* w : waits_) {
        if (!w->active) continue;
        if (!first || w->dueUs < first->dueUs ||
            (w->dueUs == first->dueUs && w->order < first->order)) {
            first = w;
        }
    }
    return first;
}

void VirtualWindowClock::RunDue() {
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    // Bounded: a window that keeps posting work to itself would otherwise hold the test here.
    for (int turn = 0; turn < 100'000; ++turn) {
        const bool ran = loop->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Looked up afresh each turn, and one wait run per turn: a callback may start, stop or
        // destroy other waits, and the events it posts are handled before the next wait.
        Wait* first = FirstDue();
        if (first && first->dueUs <= time_.NowUs()) {
            first->Run();
            continue;
        }
        if (!ran) return;
    }
}

bool VirtualWindowClock::JumpUntil(std::int64_t limitUs) {
    std::int64_t next = -1;
    if (const Wait* first = FirstDue()) next = first->dueUs;
    if (const std::int64_t wake = time_.NextWakeUs(); wake >= 0) {
        next = next < 0 ? wake : std::min(next, wake);
    }
    if (next < 0) return false;
    // With a wait due at 5000, a wake at 3000 and a limit of 2000, the time moves to 2000 and
    // nothing falls due yet.
    time_.SleepUntilUs(std::min(next, limitUs));
    return true;
}

bool VirtualWindowClock::WaitFor(const std::function<bool()>& done, std::int64_t timeoutMs) {
    const std::int64_t limitUs = time_.NowUs() + timeoutMs * 1000;
    // What the windows do without the time (a window being shown, a box closing) still takes
    // real time: that is bounded in real time.
    QDeadlineTimer real(std::max<std::int64_t>(timeoutMs, 5000));
    for (;;) {
        RunDue();
        // Tested before the limit, so a condition that comes true exactly at the limit still
        // counts.
        if (done()) return true;
        if (time_.NowUs() >= limitUs) return false;
        if (!JumpUntil(limitUs)) {
            if (real.hasExpired()) return false;
            QTest::qWait(1);
        }
    }
}

void VirtualWindowClock::Pass(std::int64_t ms) {
    const std::int64_t untilUs = time_.NowUs() + ms * 1000;
    RunDue();
    while (time_.NowUs() < untilUs) {
        if (!JumpUntil(untilUs)) time_.SleepUntilUs(untilUs);
        // Also runs what falls due exactly at the end of the span.
        RunDue();
    }
}

}  // namespace keylark::testing
