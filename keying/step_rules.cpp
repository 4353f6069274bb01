// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/step_rules.h"

#include "keying/keylark_error.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace keylark {
namespace {

// Steps computed ahead at most; an older one is final (its sound is long heard).
constexpr std::size_t kMaxProvisional = 16;

}  // namespace

bool StepRules::Guarded(const Handler& handler) {
    try {
        handler();
        return true;
    } catch (const StepWithdrawn&) {
        throw;
    } catch (const std::exception& e) {
        Report(MessageOf(e));
    } catch (...) {
        Report(Tr("StepRules", "未知的错误"));
    }
    return false;
}

void StepRules::Report(const UiText& message) {
    // A step's failure is shown when the ear reaches it: what the step placed before the
    // failing element is heard, with the displays it set, and then the box opens; nothing
    // after it sounds while the box is open.
    if (depth_ > 0 && line_) line_->WaitUntilHeard();
    host_.ReportError(message);
}

void StepRules::Shutdown() {
    // Nothing after the close is heard: what is still ahead of the ear is taken back.
    WithdrawForInput();
    withdrawn_.reset();
    shutDown_ = true;
    held_.clear();
    between_.clear();
}

void StepRules::RemoveState(const StepState& state) {
    std::erase_if(states_, [&state](const StepState* s) { return s == &state; });
    const auto owned = [&state](const Held& h) { return h.owner == &state; };
    const auto forget = [&](Provisional& p) {
        std::erase_if(p.restore, [&state](const Saved& s) { return s.state == &state; });
        std::erase_if(p.held, owned);
    };
    for (Provisional& p : provisional_) forget(p);
    if (withdrawn_) forget(*withdrawn_);
    std::erase_if(held_, owned);
}

void StepRules::InsertHeld(std::vector<Held>& held, Held event) {
    const auto at =
        std::upper_bound(held.begin(), held.end(), event, [](const Held& a, const Held& b) {
            if (a.dueUs != b.dueUs) return a.dueUs < b.dueUs;
            return a.order < b.order;
        });
    held.insert(at, std::move(event));
}

bool StepRules::WithdrawForInput() {
    if (withdrawn_) return true;
    if (!line_ || provisional_.empty()) return false;
    // What can be withdrawn is the steps from the first one not yet heard on: the oldest that
    // the time line still gives back.
    for (Provisional& p : provisional_) {
        if (line_->Withdraw(p.mark)) {
            withdrawn_ = std::move(p);
            break;
        }
    }
    provisional_.clear();  // the rest has been heard: final
    return withdrawn_.has_value();
}

void StepRules::RestoreWithdrawn() {
    if (!withdrawn_) return;
    Provisional p = std::move(*withdrawn_);
    withdrawn_.reset();
    for (const Saved& saved : p.restore) saved.restore();
    held_ = std::move(p.held);
}

void StepRules::InputArrived() {
    if (shutDown_ || !WithdrawForInput()) return;
    if (depth_ > 0) throw StepWithdrawn{};
    RestoreWithdrawn();
    StepReturned();
}

bool StepRules::WithdrawBeforeInput() {
    if (!WithdrawForInput()) return false;
    RestoreWithdrawn();
    return true;
}

void StepRules::BeginProvisional(const Held& trigger) {
    if (provisional_.size() >= kMaxProvisional) provisional_.erase(provisional_.begin());
    // Changes handed over between steps are input: a withdrawal never drops them.
    Provisional p{line_->Mark(), {}, held_};
    p.restore.reserve(states_.size());
    for (StepState* state : states_) p.restore.push_back({state, state->Save()});
    InsertHeld(p.held, trigger);
    provisional_.push_back(std::move(p));
}

void StepRules::RunStep(const Handler& handler) {
    if (shutDown_) return;
    if (depth_ > 0) {
        handler();  // part of the running step; a failure passes on to the step
        return;
    }
    WithdrawBeforeInput();
    Step(handler);
}

void StepRules::RunHandler(const Handler& handler) {
    if (shutDown_) return;
    if (depth_ > 0) {
        handler();
        return;
    }
    // Once withdrawn, the rest follows as after a step's return: the input first (this handler,
    // and what came before the host settles), then the held events, even while a box that the
    // handler opened is open.
    if (WithdrawBeforeInput()) StepReturned();
    Guarded(handler);
}

void StepRules::Step(const Handler& handler, const Held* trigger) {
    if (line_ && trigger) BeginProvisional(*trigger);
    if (!trigger) provisional_.clear();  // input's own step: final, and all before it
    ++depth_;
    // The error box is shown while the step still counts as running, so no timer event starts
    // a step while a box that the step caused is open.
    bool withdrawn = false;
    bool failed = false;
    try {
        failed = !Guarded(handler);
    } catch (const StepWithdrawn&) {
        withdrawn = true;
    }
    --depth_;
    // A failure shown in the error box is not taken back: the step is final, and so is
    // everything before it.
    if (failed) provisional_.clear();
    if (line_) line_->StepEnded();
    // Put back only now: the step's own failure paths have run while it unwound.
    if (withdrawn) RestoreWithdrawn();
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
        WithdrawBeforeInput();  // a step's return follows anyway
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

void StepRules::Deliver(std::int64_t dueUs, std::uint64_t order, StillDue stillDue, Handler handler,
                        const StepState* owner) {
    if (shutDown_) return;
    Held event{dueUs, order, std::move(stillDue), std::move(handler), owner};
    if (!Busy()) {
        if (event.stillDue()) Step(event.handler, &event);
        return;
    }
    InsertHeld(held_, std::move(event));
}

void StepRules::RunBetweenSteps(Handler handler) {
    if (shutDown_) return;
    if (depth_ == 0 && between_.empty()) {
        if (WithdrawBeforeInput()) StepReturned();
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
        Step(event.handler, &event);
        return;  // the step's return leads to the next release once its input is settled
    }
}

}  // namespace keylark
