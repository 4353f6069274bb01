// Work handed to the window from outside its own events (the network receiver's text changes):
// run at once between steps, held while a step runs (also while the step's message box is open)
// and then run before the held timer events, in the order it came.

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "keying/keylark_error.h"
#include "tests/ui/gui_test_main.h"
#include "ui/step_dispatcher.h"

using namespace keylark;

namespace {

// Runs the event loop for `ms`, as a step blocked in a message box does.
void SpinNested(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

class BetweenStepsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        log_.clear();
        errors_.clear();
        dispatcher_ = std::make_unique<StepDispatcher>([this](const std::string& message) {
            errors_.push_back(message);
            log_.push_back("error box");
        });
    }

    void runsAtOnceWhenNoStepRuns() {
        dispatcher_->RunBetweenSteps([this] {
            log_.push_back("work");
            QVERIFY(dispatcher_->InStep());  // a step of its own: nothing else starts meanwhile
        });
        QCOMPARE(log_, (std::vector<std::string>{"work"}));
    }

    void heldWhileAStepsBoxIsOpenThenRunFirstInOrder() {
        dispatcher_->Run([this] {
            log_.push_back("step begins");
            // While the step's box is open: a timer falls due and two pieces of work arrive.
            QTimer::singleShot(10, [this] {
                dispatcher_->Deliver(
                    1, [] { return true; }, [this] { log_.push_back("timer"); });
            });
            QTimer::singleShot(
                20, [this] { dispatcher_->RunBetweenSteps([this] { log_.push_back("work 1"); }); });
            QTimer::singleShot(
                30, [this] { dispatcher_->RunBetweenSteps([this] { log_.push_back("work 2"); }); });
            SpinNested(100);
            log_.push_back("step ends");
        });
        QTRY_COMPARE(log_.size(), std::size_t{5});
        QCOMPARE(log_, (std::vector<std::string>{"step begins", "step ends", "work 1", "work 2",
                                                 "timer"}));
    }

    void aFailureGoesToTheErrorBoxAndTheNextWorkStillRuns() {
        dispatcher_->Run([this] {
            dispatcher_->RunBetweenSteps([] { throw KeylarkError("失败"); });
            dispatcher_->RunBetweenSteps([this] {
                log_.push_back("work");
                dispatcher_->Run([this] { log_.push_back("its own change handler"); });
            });
            log_.push_back("step");
        });
        QCOMPARE(errors_, (std::vector<std::string>{"失败"}));
        QCOMPARE(log_,
                 (std::vector<std::string>{"step", "error box", "work", "its own change handler"}));
    }

    void workArrivingDuringHeldWorkWaitsForIt() {
        dispatcher_->Run([this] {
            dispatcher_->RunBetweenSteps([this] {
                log_.push_back("work 1 begins");
                QTimer::singleShot(10, [this] {
                    dispatcher_->RunBetweenSteps([this] { log_.push_back("work 2"); });
                });
                SpinNested(50);
                log_.push_back("work 1 ends");
            });
        });
        QCOMPARE(log_, (std::vector<std::string>{"work 1 begins", "work 1 ends", "work 2"}));
    }

  private:
    std::unique_ptr<StepDispatcher> dispatcher_;
    std::vector<std::string> log_;
    std::vector<std::string> errors_;
};

KEYLARK_GUI_TEST_MAIN(BetweenStepsTest)
#include "between_steps_test.moc"
