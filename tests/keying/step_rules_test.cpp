// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The rules of when the window's handlers and timer events run, and the one-shot timer rules,
// driven directly on a host that records what it is asked to do.

#include "keying/step_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keying/heard_line.h"
#include "keying/keylark_error.h"
#include "keying/timer_rules.h"

namespace keylark {
namespace {

using Log = std::vector<std::string>;

class RecordingHost : public StepHost {
  public:
    explicit RecordingHost(Log& log) : log_(log) {}
    void AfterStep() override {
        ++afterSteps;
        log_.push_back("after step");
    }
    void ReportError(const UiText& message) override {
        log_.push_back("error " + message.Compose());
    }
    int afterSteps = 0;

  private:
    Log& log_;
};

class StillClock : public PlaybackClock {
  public:
    std::int64_t now = 0;
    std::int64_t NowUs() override { return now; }
    std::int64_t RealDelayUntilUs(std::int64_t logicalUs) override { return logicalUs - now; }
    void AdvanceTo(std::int64_t logicalUs) override { now = std::max(now, logicalUs); }
};

class NoCountdown : public Countdown {
  public:
    void Start(std::int64_t dueUs) override { started.push_back(dueUs); }
    void Stop() override { ++stops; }
    std::vector<std::int64_t> started;
    int stops = 0;
};

class Rules : public ::testing::Test {
  protected:
    // Delivers an event of the given due time and arming order that logs `name`.
    void Deliver(const std::string& name, std::int64_t dueUs, std::uint64_t order,
                 bool* stillDue = nullptr) {
        steps.Deliver(
            dueUs, order, [stillDue] { return stillDue == nullptr || *stillDue; },
            [this, name] { log.push_back(name); });
    }

    Log log;
    RecordingHost host{log};
    StepRules steps{host};
};

TEST_F(Rules, HeldEventsGoInDueOrderThenArmingOrderAfterTheInput) {
    bool stale = false;
    steps.RunStep([&] {
        log.push_back("step");
        Deliver("late", 900, 1);
        Deliver("tie armed second", 500, 7);
        Deliver("tie armed first", 500, 3);
        Deliver("turned off meanwhile", 100, 0, &stale);
        EXPECT_EQ(steps.HeldCount(), 4u);
    });
    // Nothing is released before the host has settled the input that arrived during the step.
    EXPECT_EQ(log, (Log{"step", "after step"}));
    EXPECT_TRUE(steps.AwaitingInput());
    steps.RunHandler([&] { log.push_back("click"); });
    steps.InputSettled();
    // One event per step, each followed by the host's input turn.
    EXPECT_EQ(log, (Log{"step", "after step", "click", "tie armed first", "after step"}));
    steps.InputSettled();
    steps.InputSettled();
    steps.InputSettled();
    EXPECT_EQ(log, (Log{"step", "after step", "click", "tie armed first", "after step",
                        "tie armed second", "after step", "late", "after step"}));
    EXPECT_EQ(steps.HeldCount(), 0u);
}

TEST_F(Rules, AnEventThatFallsDueWhileIdleRunsAtOnceAsAStep) {
    Deliver("timer", 0, 0);
    EXPECT_EQ(log, (Log{"timer", "after step"}));
    // While the input of that step is not settled, the next event waits.
    Deliver("next", 10, 1);
    EXPECT_EQ(log.size(), 2u);
    steps.InputSettled();
    EXPECT_EQ(log, (Log{"timer", "after step", "next", "after step"}));
}

TEST_F(Rules, ASecondStepStartedByInputKeepsTheEventsHeldUntilItsInputIsSettledToo) {
    steps.RunStep([&] { Deliver("timer", 0, 0); });
    // A run click handled in the first step's input turn is a step of its own.
    steps.RunStep([&] { log.push_back("run"); });
    steps.InputSettled();  // the first step's input
    EXPECT_EQ(log, (Log{"after step", "run", "after step"}));
    steps.InputSettled();
    EXPECT_EQ(log, (Log{"after step", "run", "after step", "timer", "after step"}));
}

TEST_F(Rules, OnlyStepsHoldTimerEvents) {
    // A handler that is not a step (the About box, a field's rule) lets timer events through
    // while its box is open.
    steps.RunHandler([&] {
        Deliver("timer", 0, 0);
        log.push_back("box closed");
    });
    EXPECT_EQ(log, (Log{"timer", "after step", "box closed"}));
    // Its failure goes to the error box; it does not count as a step.
    steps.InputSettled();
    steps.RunHandler([] { throw KeylarkError("'x' 不是有效的整数值"); });
    EXPECT_EQ(log.back(), "error 'x' 不是有效的整数值");
    EXPECT_EQ(host.afterSteps, 1);
    EXPECT_FALSE(steps.AwaitingInput());
}

TEST_F(Rules, AFailureAbandonsTheWholeStepAndIsReportedOnceWhileTheStepHolds) {
    bool after = false;
    steps.RunStep([&] {
        // A text change raised by the step itself is part of it.
        steps.RunHandler([&] {
            Deliver("timer", 0, 0);
            throw KeylarkError("Division by zero");
        });
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(log, (Log{"error Division by zero", "after step"}));
    steps.RunStep([] { throw std::runtime_error("other"); });
    EXPECT_EQ(log.back(), "after step");
    EXPECT_EQ(log[2], "error other");
}

TEST_F(Rules, ChangesHandedOverBetweenStepsRunAfterTheStepBeforeHeldTimerEvents) {
    steps.RunBetweenSteps([&] { log.push_back("idle change"); });
    steps.RunStep([&] {
        Deliver("timer", 0, 0);
        steps.RunBetweenSteps([&] { log.push_back("change 1"); });
        steps.RunBetweenSteps([&] { throw KeylarkError("bad"); });
        steps.RunBetweenSteps([&] { log.push_back("change 2"); });
        EXPECT_EQ(steps.HeldBetweenSteps(), 3u);
        log.push_back("step ends");
    });
    steps.InputSettled();
    EXPECT_EQ(log, (Log{"idle change", "step ends", "change 1", "error bad", "change 2",
                        "after step", "timer", "after step"}));
}

TEST_F(Rules, NothingRunsAfterShutdown) {
    steps.RunStep([&] { Deliver("timer", 0, 0); });
    steps.Shutdown();
    steps.InputSettled();
    steps.RunStep([&] { log.push_back("step"); });
    steps.RunHandler([&] { log.push_back("handler"); });
    steps.RunBetweenSteps([&] { log.push_back("change"); });
    Deliver("late", 0, 1);
    EXPECT_EQ(log, (Log{"after step"}));
}

// A time line on which every step computed ahead can be withdrawn; its cues run at once.
class OpenLine : public HeardLine {
  public:
    std::uint64_t Mark() override { return marks_++; }
    bool Withdraw(std::uint64_t) override { return true; }
    void WhenHeard(std::function<void()> cue) override { cue(); }
    void AfterHeard(std::function<void()> cue) override { cue(); }
    void StepEnded() override {}
    void WaitUntilHeard() override {}

  private:
    std::uint64_t marks_ = 0;
};

// A value of the keying state that counts how often a withdrawal has put it back.
class Value : public StepState {
  public:
    explicit Value(int& restores) : restores_(restores) {}
    std::function<void()> Save() override {
        return [this, saved = value] {
            value = saved;
            ++restores_;
        };
    }
    int value = 0;

  private:
    int& restores_;
};

TEST_F(Rules, AStateTakenBackIsNotPutBackAndItsEventsAreDropped) {
    // A window of its own closes while the rules live on: its state was saved with a step
    // computed ahead, and its timer's event is held.
    OpenLine line;
    steps.SetHeardLine(&line);
    int keptRestores = 0;
    int goneRestores = 0;
    Value kept(keptRestores);
    auto gone = std::make_unique<Value>(goneRestores);
    steps.AddState(kept);
    steps.AddState(*gone);
    const auto due = [] { return true; };
    steps.RunStep([&] {
        steps.Deliver(
            5, 1, due, [&] { log.push_back("gone's event"); }, gone.get());
        steps.Deliver(0, 0, due, [&] {
            log.push_back("tick");
            kept.value = 1;
            if (gone) gone->value = 1;
        });
    });
    steps.InputSettled();  // the tick runs ahead of the ear, the other event held behind it
    ASSERT_EQ(steps.ProvisionalCount(), 1u);
    ASSERT_EQ(steps.HeldCount(), 1u);

    steps.RemoveState(*gone);
    EXPECT_EQ(steps.HeldCount(), 0u);
    gone.reset();
    // Input withdraws the tick: the state that stays is put back, the one that went is not, and
    // its event saved with the tick does not come back.
    steps.RunHandler([&] { log.push_back("click"); });
    EXPECT_EQ(kept.value, 0);
    EXPECT_EQ(keptRestores, 1);
    EXPECT_EQ(goneRestores, 0);
    for (int i = 0; i < 4; ++i) steps.InputSettled();
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "gone's event"), 0);
    EXPECT_EQ(kept.value, 1);
}

TEST_F(Rules, AStepWhoseFailureWasShownIsFinal) {
    // A timer's step computed ahead fails (a start refused with a message): the error box has
    // been shown, so input that follows withdraws nothing and the step does not run again.
    OpenLine line;
    steps.SetHeardLine(&line);
    int restores = 0;
    Value value(restores);
    steps.AddState(value);
    steps.Deliver(
        0, 0, [] { return true; },
        [&] {
            value.value = 1;
            throw KeylarkError("refused");
        });
    EXPECT_EQ(steps.ProvisionalCount(), 0u);
    steps.RunHandler([&] { log.push_back("click"); });
    for (int i = 0; i < 3; ++i) steps.InputSettled();
    EXPECT_EQ(std::count(log.begin(), log.end(), "error refused"), 1);
    EXPECT_EQ(restores, 0);
    EXPECT_EQ(value.value, 1);
}

// Each case: what is done to a timer of interval 100 ms, with the clock moved between the actions,
// and the due time that results (-1: no countdown).
TEST(TimerRulesTest, EnableAndIntervalRestartOnlyOnChange) {
    struct Action {
        std::int64_t atMs;
        const char* what;
        std::int32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::int64_t dueMs;
    };
    const Case cases[] = {
        {"enable starts the countdown", {{0, "on", 0}}, 100},
        {"enable of an enabled timer changes nothing", {{0, "on", 0}, {40, "on", 0}}, 100},
        {"the same interval changes nothing", {{0, "on", 0}, {40, "interval", 100}}, 100},
        {"a different interval restarts it", {{0, "on", 0}, {40, "interval", 50}}, 90},
        {"an interval set while off waits for the enable",
         {{0, "interval", 70}, {10, "on", 0}},
         80},
        {"off then on starts again", {{0, "on", 0}, {20, "off", 0}, {30, "on", 0}}, 130},
        {"off stops it", {{0, "on", 0}, {20, "off", 0}}, -1},
        {"interval 0 stops it", {{0, "on", 0}, {20, "interval", 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        RecordingHost host(log);
        StepRules steps(host);
        StillClock clock;
        NoCountdown countdown;
        TimerRules timer(
            clock, steps, countdown, [] {}, 100);
        for (const Action& a : c.actions) {
            clock.now = a.atMs * 1000;
            const std::string what = a.what;
            if (what == "on") timer.SetEnabled(true);
            if (what == "off") timer.SetEnabled(false);
            if (what == "interval") timer.SetInterval(a.value);
        }
        if (c.dueMs < 0) {
            EXPECT_FALSE(timer.Counting());
        } else {
            ASSERT_TRUE(timer.Counting());
            EXPECT_EQ(timer.DueUs(), c.dueMs * 1000);
            EXPECT_EQ(countdown.started.back(), c.dueMs * 1000);
        }
    }
}

TEST(TimerRulesTest, DeliveryAdvancesTheClockAndAStaleEventIsDropped) {
    Log log;
    RecordingHost host(log);
    StepRules steps(host);
    StillClock clock;
    NoCountdown countdown;
    std::vector<std::int64_t> ranAt;
    TimerRules* self = nullptr;
    TimerRules timer(
        clock, steps, countdown,
        [&] {
            ranAt.push_back(clock.now);
            self->SetEnabled(false);
        },
        30);
    self = &timer;
    timer.SetEnabled(true);
    timer.CountdownEnded();
    EXPECT_EQ(ranAt, std::vector<std::int64_t>{30'000});  // at its due time, not the clock's
    EXPECT_FALSE(timer.Enabled());

    // Held behind a step, then turned off and on again: the old event is dropped, the new one
    // runs once its own countdown ends.
    steps.InputSettled();
    steps.RunStep([&] {
        timer.SetEnabled(true);
        timer.CountdownEnded();
        timer.SetEnabled(false);
        clock.now = 100'000;
        timer.SetEnabled(true);
    });
    steps.InputSettled();
    EXPECT_EQ(ranAt.size(), 1u);
    timer.CountdownEnded();
    EXPECT_EQ(ranAt, (std::vector<std::int64_t>{30'000, 130'000}));
}

}  // namespace
}  // namespace keylark
