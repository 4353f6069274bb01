// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "keying/step_rules.h"

namespace keylark {

// The window's step rules (keying/step_rules.h) on Qt's event loop.
//
// Input first: when a step returns, the user's clicks and keys that reached the program while it
// was blocked must be handled before a timer event starts the next step. After a step both the
// overdue step timer and the X input are ready, and the event loop would run the timer first. So
// on X the dispatcher sends itself a marker event through the X server: the server queues it
// behind every input event it has already delivered to the program, so once the marker has come
// through Qt's X event processing (and the window system events before it have been delivered),
// that input has been handled, and only then are held timer events released. Without X (the
// offscreen platform of the tests) the release is posted behind the events already posted.
class StepDispatcher : public QObject, public QAbstractNativeEventFilter, private StepHost {
  public:
    using Handler = StepRules::Handler;
    using ErrorReporter = std::function<void(const UiText& message)>;

    explicit StepDispatcher(ErrorReporter report, QObject* parent = nullptr);
    ~StepDispatcher() override;

    // A handler that may key: a step.
    void Run(const Handler& handler) { rules_.RunStep(handler); }
    // Any other handler of the window.
    void RunHandler(const Handler& handler) { rules_.RunHandler(handler); }
    // A text change from another thread's work, already handed to this thread.
    void RunBetweenSteps(Handler handler) { rules_.RunBetweenSteps(std::move(handler)); }

    StepRules& Rules() { return rules_; }
    // Called after every step (the window schedules the displays left for the event loop).
    void SetAfterStep(std::function<void()> afterStep) { afterStep_ = std::move(afterStep); }
    bool InStep() const { return rules_.InStep(); }
    std::size_t HeldCount() const { return rules_.HeldCount(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    void AfterStep() override;
    void ReportError(const UiText& message) override;
    void PostSettled();

    ErrorReporter report_;
    std::function<void()> afterStep_;
    StepRules rules_;
    void* connection_ = nullptr;  // the X connection, when the program runs on X
    std::uint32_t window_ = 0;    // an input-only window of our own that receives the markers
    std::uint32_t markerAtom_ = 0;
    std::uint32_t sent_ = 0;  // markers sent
};

}  // namespace keylark
