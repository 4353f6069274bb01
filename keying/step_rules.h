// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// When the window's handlers run: the rules that keep steps from nesting, hold timer events while
// a step is busy and hand the user's input its turn first. Plain code, no toolkit: the window's
// Qt adapters forward their events into it, and the virtual harness of the tests drives the same
// code on a virtual clock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keying/heard_line.h"
#include "keying/ui_text.h"

namespace keylark {

// What the rules need from the event loop they run in.
class StepHost {
  public:
    virtual ~StepHost() = default;
    // A step has just returned. The host lets every input event that reached the program before
    // this moment be handled, then calls StepRules::InputSettled(). Until then timer events are
    // held. (The host may call InputSettled() from inside this call when it has no input queue.)
    virtual void AfterStep() = 0;
    // Shows a failure's message in the error box; returns when the box has been closed.
    virtual void ReportError(const UiText& message) = 0;
};

// Steps never nest, and timer events wait for them:
// - RunStep() runs a handler that may key (a run click, a timer event). While it runs, including
//   while a message box that it opened runs its own event loop, timer events are held.
// - RunHandler() runs any other handler (pause, stop, clear, a field's rule, the About box): its
//   failure goes to the error box too, but neither it nor its boxes hold a timer event.
// - A handler called from inside a running step (a text change raised by the step itself) is part
//   of that step: it runs at once and its failure abandons the step.
// - Deliver() hands over a timer event that has fallen due. It runs at once when nothing is busy;
//   otherwise it is held. Once a step has returned and the input that arrived meanwhile has been
//   handled, held events are released one per step in the order they fell due (ties in the order
//   their timers were armed). A held event whose timer has been turned off or re-armed since is
//   dropped when its turn comes.
// - RunBetweenSteps() hands over a change from another thread's work (a received text), already
//   on this thread: it runs at once when no step is running, otherwise it is held and run as soon
//   as the step has returned, before any held timer event, in arrival order.
// A failure is reported once through the host and the program goes on; on the ear's time line a
// step's failure is reported once everything the step placed before it is heard.
//
// On the ear's time line (with a HeardLine): a step that a timer event started is provisional
// while its sound is ahead of the ear. Input (a handler run from outside a step, a change handed
// over between steps, or InputArrived() while a step blocks) first withdraws every provisional
// step whose sound has not begun to be heard: their sounds and cues are taken back, the keying
// state (the StepState parts) and the held events are put back as they were before the oldest
// of them, a step that is running is unwound, and the timer event that started that step is held
// again, to run after the input. So input acts as if it had come before the first step not yet
// heard. A step that input started (a run click) is final at once, and so is everything before
// it; so is a step whose failure has been shown in the error box.
class StepRules {
  public:
    using Handler = std::function<void()>;
    using StillDue = std::function<bool()>;

    explicit StepRules(StepHost& host) : host_(host) {}
    StepRules(const StepRules&) = delete;
    StepRules& operator=(const StepRules&) = delete;

    void RunStep(const Handler& handler);
    void RunHandler(const Handler& handler);
    // `dueUs` is the logical time the event fell due, `order` its timer's arming (NextOrder()),
    // `owner` the timer's state, if it has one registered (AddState): the event goes with it.
    void Deliver(std::int64_t dueUs, std::uint64_t order, StillDue stillDue, Handler handler,
                 const StepState* owner = nullptr);
    void RunBetweenSteps(Handler handler);

    // The ear's time line; without one every step is final as it runs.
    void SetHeardLine(HeardLine* line) { line_ = line; }
    // A part of the keying state that withdrawing a step puts back. It stays registered until
    // RemoveState(), which it must call before it goes when the rules outlive it.
    void AddState(StepState& state) { states_.push_back(&state); }
    // The state goes away (a window of its own closes while the rules live on): it is no longer
    // saved, a withdrawal no longer puts it back, and the timer events it owns, held or saved
    // with a step computed ahead, are dropped.
    void RemoveState(const StepState& state);
    // Input has reached the program while a step blocks (the host looks while it waits). Throws
    // StepWithdrawn when the running step has been withdrawn.
    void InputArrived();
    // Steps computed ahead and not yet final.
    std::size_t ProvisionalCount() const { return provisional_.size(); }

    // The window is going away: from now on no handler, step or timer event runs, and what is
    // held is dropped.
    // The sound of the steps not yet heard is withdrawn.
    void Shutdown();
    bool ShutDown() const { return shutDown_; }

    // The host has let the input that arrived before the last step returned be handled.
    void InputSettled();

    // A number that grows with every call: the arming order of the timers that share the rules.
    std::uint64_t NextOrder() { return nextOrder_++; }

    bool InStep() const { return depth_ > 0; }
    // True from a step's return until the host has settled the input that arrived meanwhile.
    bool AwaitingInput() const { return awaitingInput_; }
    std::size_t HeldCount() const { return held_.size(); }
    std::size_t HeldBetweenSteps() const { return between_.size(); }

  private:
    struct Held {
        std::int64_t dueUs;
        std::uint64_t order;
        StillDue stillDue;
        Handler handler;
        const StepState* owner = nullptr;
    };
    struct Saved {
        const StepState* state;
        std::function<void()> restore;
    };

    // A step computed ahead: what it started from.
    struct Provisional {
        std::uint64_t mark;
        std::vector<Saved> restore;
        std::vector<Held> held;  // the held events before it, its own trigger among them
    };

    bool Busy() const { return depth_ > 0 || awaitingInput_ || !held_.empty(); }
    // Runs a handler and reports its failure; true when it returned normally.
    bool Guarded(const Handler& handler);
    // Reports a failure (from inside its handler's catch): a step's once the ear is there.
    void Report(const UiText& message);
    // `trigger`: the timer event that starts the step (none for a step of input).
    void Step(const Handler& handler, const Held* trigger = nullptr);
    void BeginProvisional(const Held& trigger);
    // Withdraws what input comes before; true when a withdrawal awaits its restore.
    bool WithdrawForInput();
    void RestoreWithdrawn();
    // Input from outside a step is about to run: withdraws first; true when it did, and then
    // the input is followed as a step's return is (held events released once it is settled).
    bool WithdrawBeforeInput();
    static void InsertHeld(std::vector<Held>& held, Held event);
    void StepReturned();
    void RunHeldBetweenSteps();
    void ReleaseNext();

    StepHost& host_;
    int depth_ = 0;
    bool awaitingInput_ = false;
    bool shutDown_ = false;
    int pendingSettles_ = 0;  // steps returned whose input the host has not yet settled
    std::uint64_t nextOrder_ = 0;
    std::vector<Held> held_;  // sorted by (dueUs, order)
    std::vector<Handler> between_;
    HeardLine* line_ = nullptr;
    std::vector<StepState*> states_;
    std::vector<Provisional> provisional_;  // oldest first
    std::optional<Provisional> withdrawn_;  // to be put back once the running step has unwound
};

}  // namespace keylark
