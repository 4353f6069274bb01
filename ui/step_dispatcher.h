#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace keylark {

// Runs the window's event handlers so that steps never nest.
//
// Run() executes a handler as one step. A handler that is called from inside a running step (a
// text change raised by the step's own writing of the text) is part of that step and runs at
// once. A handler that throws is abandoned; its message goes to the error reporter, and nothing
// escapes into Qt's event loop.
//
// Deliver() hands over a timer event that has fallen due. While a step runs, including while a
// message box that the step opened runs its own event loop, such events are held; once the step
// has returned they are delivered one per pass of the event loop in the order they fell due, so
// the clicks queued meanwhile are handled between them. A held event whose timer has been turned
// off or re-armed in the meantime is dropped.
//
// RunBetweenSteps() runs work that comes from outside the window's own events (a text change
// handed over by the network receiver) as a step of its own: at once when no step is running,
// otherwise after the running step has returned, before any held timer event, in the order the
// work arrived. A failure goes to the error reporter.
class StepDispatcher : public QObject {
  public:
    using Handler = std::function<void()>;
    using StillDue = std::function<bool()>;
    using ErrorReporter = std::function<void(const std::string& utf8Message)>;

    explicit StepDispatcher(ErrorReporter report, QObject* parent = nullptr);

    void Run(const Handler& handler);
    void Deliver(std::int64_t dueUs, StillDue stillDue, Handler handler);
    void RunBetweenSteps(Handler handler);

    bool InStep() const { return depth_ > 0; }
    std::size_t HeldCount() const { return held_.size(); }

  private:
    struct Held {
        std::int64_t dueUs;
        std::uint64_t order;
        StillDue stillDue;
        Handler handler;
    };

    void RunStep(const Handler& handler);
    void ReleaseNext();
    void ScheduleRelease();
    void RunHeldBetweenSteps();

    ErrorReporter report_;
    int depth_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::vector<Held> held_;  // sorted by (dueUs, order)
    std::deque<Handler> between_;
    bool runningBetween_ = false;
    QTimer release_;
};

}  // namespace keylark
