#include "ui/step_dispatcher.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "keying/keylark_error.h"

namespace keylark {

StepDispatcher::StepDispatcher(ErrorReporter report, QObject* parent)
    : QObject(parent), report_(std::move(report)) {
    release_.setSingleShot(true);
    release_.setTimerType(Qt::PreciseTimer);
    connect(&release_, &QTimer::timeout, this, &StepDispatcher::ReleaseNext);
}

void StepDispatcher::Run(const Handler& handler) {
    if (depth_ > 0) {
        handler();  // part of the running step; a failure passes on to the step
        return;
    }
    RunStep(handler);
}

void StepDispatcher::RunStep(const Handler& handler) {
    ++depth_;
    // The error box is shown while the step still counts as running, so no timer event starts
    // a step while the box is open either.
    try {
        handler();
    } catch (const KeylarkError& e) {
        report_(e.what());
    } catch (const std::exception& e) {
        report_(e.what());
    } catch (...) {
        report_("Unknown failure");
    }
    --depth_;
    if (depth_ == 0) RunHeldBetweenSteps();
    ScheduleRelease();
}

void StepDispatcher::RunBetweenSteps(Handler handler) {
    between_.push_back(std::move(handler));
    if (depth_ == 0) RunHeldBetweenSteps();
}

void StepDispatcher::RunHeldBetweenSteps() {
    if (runningBetween_) return;  // the loop below goes on once the step it runs returns
    runningBetween_ = true;
    while (depth_ == 0 && !between_.empty()) {
        Handler handler = std::move(between_.front());
        between_.pop_front();
        RunStep(handler);
    }
    runningBetween_ = false;
}

void StepDispatcher::Deliver(std::int64_t dueUs, StillDue stillDue, Handler handler) {
    if (depth_ == 0 && held_.empty()) {
        if (stillDue()) RunStep(handler);
        return;
    }
    Held event{dueUs, nextOrder_++, std::move(stillDue), std::move(handler)};
    const auto at =
        std::upper_bound(held_.begin(), held_.end(), event, [](const Held& a, const Held& b) {
            if (a.dueUs != b.dueUs) return a.dueUs < b.dueUs;
            return a.order < b.order;
        });
    held_.insert(at, std::move(event));
    ScheduleRelease();
}

void StepDispatcher::ScheduleRelease() {
    if (depth_ == 0 && !held_.empty() && !release_.isActive()) release_.start(0);
}

void StepDispatcher::ReleaseNext() {
    if (depth_ > 0) return;  // the step that is running schedules the release when it returns
    while (!held_.empty()) {
        Held event = std::move(held_.front());
        held_.erase(held_.begin());
        if (!event.stillDue()) continue;
        RunStep(event.handler);
        return;  // RunStep scheduled the next release if anything is left
    }
}

}  // namespace keylark
