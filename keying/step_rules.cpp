#include "keying/step_rules.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace keylark {

bool StepRules::Guarded(const Handler& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        host_.ReportError(e.what());
    } catch (...) {
        host_.ReportError("Unknown failure");
    }
    return false;
}

void StepRules::Shutdown() {
    shutDown_ = true;
    held_.clear();
    between_.clear();
}

void StepRules::RunStep(const Handler& handler) {
    if (shutDown_) return;
    if (depth_ > 0) {
        handler();  // part of the running step; a failure passes on to the step
        return;
    }
    Step(handler);
}

void StepRules::RunHandler(const Handler& handler) {
    if (shutDown_) return;
    if (depth_ > 0) {
        handler();
        return;
    }
    Guarded(handler);
}

void StepRules::Step(const Handler& handler) {
    ++depth_;
    // The error box is shown while the step still counts as running, so no timer event starts
    // a step while a box that the step caused is open.
    Guarded(handler);
    --depth_;
    StepReturned();
}

void StepRules::StepReturned() {
    if (shutDown_) return;
    RunHeldBetweenSteps();
    ++pendingSettles_;
    awaitingInput_ = true;
    host_.AfterStep();
}

void StepRules::RunHeldBetweenSteps() {
    while (depth_ == 0 && !between_.empty()) {
        Handler handler = std::move(between_.front());
        between_.erase(between_.begin());
        Guarded(handler);
    }
}

void StepRules::InputSettled() {
    if (pendingSettles_ > 0) --pendingSettles_;
    if (pendingSettles_ > 0) return;
    awaitingInput_ = false;
    // A step that is still running (its own box is open) releases when it returns.
    if (depth_ == 0) ReleaseNext();
}

void StepRules::Deliver(std::int64_t dueUs, std::uint64_t order, StillDue stillDue,
                        Handler handler) {
    if (shutDown_) return;
    if (!Busy()) {
        if (stillDue()) Step(handler);
        return;
    }
    Held event{dueUs, order, std::move(stillDue), std::move(handler)};
    const auto at =
        std::upper_bound(held_.begin(), held_.end(), event, [](const Held& a, const Held& b) {
            if (a.dueUs != b.dueUs) return a.dueUs < b.dueUs;
            return a.order < b.order;
        });
    held_.insert(at, std::move(event));
}

void StepRules::RunBetweenSteps(Handler handler) {
    if (shutDown_) return;
    if (depth_ == 0 && between_.empty()) {
        Guarded(handler);
        return;
    }
    between_.push_back(std::move(handler));
}

void StepRules::ReleaseNext() {
    while (!held_.empty() && depth_ == 0 && !awaitingInput_) {
        Held event = std::move(held_.front());
        held_.erase(held_.begin());
        if (!event.stillDue()) continue;
        Step(event.handler);
        return;  // the step's return leads to the next release once its input is settled
    }
}

}  // namespace keylark
