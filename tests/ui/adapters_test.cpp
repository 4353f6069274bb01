// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The Qt adapters the keying engine runs on: the one-shot timers, the step dispatcher, the
// practice text box and the error box's text.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keying/keylark_error.h"
#include "keying/playback_clock.h"
#include "tests/ui/gui_test_main.h"
#include "ui/message_box.h"
#include "ui/practice_memo.h"
#include "ui/qt_one_shot_timer.h"
#include "ui/step_dispatcher.h"

using namespace keylark;

namespace {

// A logical clock that stands still unless told to move, while real time passes beside it (or,
// `held`, stands still too, as a stalled sound server holds the output's clock).
class StillClock : public PlaybackClock {
  public:
    std::int64_t now = 5'000'000;
    std::vector<std::int64_t> advancedTo;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::int64_t NowUs() override { return now; }
    bool held = false;
    std::int64_t RealDelayUntilUs(std::int64_t logicalUs) override {
        if (held) return logicalUs - now;
        const auto passed = std::chrono::steady_clock::now() - started;
        return logicalUs - now -
               std::chrono::duration_cast<std::chrono::microseconds>(passed).count();
    }
    void AdvanceTo(std::int64_t logicalUs) override {
        advancedTo.push_back(logicalUs);
        now = std::max(now, logicalUs);
    }
};

// Runs the event loop for `ms` of real time, as a step blocked in a message box would.
void SpinNested(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

class AdaptersTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        keepRunning_ = false;
        clock_ = std::make_unique<StillClock>();
        errors_.clear();
        log_.clear();
        dispatcher_ = std::make_unique<StepDispatcher>(
            [this](const UiText& message) { errors_.push_back(message.Compose()); });
    }
    void cleanup() {
        timers_.clear();
        dispatcher_.reset();
    }

    void timerRules_data();
    void timerRules();
    void timerDeliveryAdvancesTheClockFirst();
    void countdownWaitsForAClockThatIsHeld();
    void timerLeftRunningByItsHandlerGoesOn();
    void intervalZeroAndDisabledTimersNeverFire();

    void stepFailureIsReportedOnceAndTheProgramGoesOn();
    void timerEventsAreHeldWhileAStepRunsItsOwnEventLoop();
    void heldEventOfATimerTurnedOffMeanwhileIsDropped();

    void memoRaisesChangesByTheRules();

    void errorTextFullStop_data();
    void errorTextFullStop();

  private:
    // A timer whose handler logs its name and the logical time, then turns itself off as every
    // handler of the window does (unless keepRunning_).
    QtOneShotTimer& MakeTimer(const char* name, std::int32_t interval) {
        const std::size_t index = timers_.size();
        timers_.push_back(std::make_unique<QtOneShotTimer>(
            QString::fromLatin1(name), *clock_, *dispatcher_, QtWindowClock(),
            [this, name, index] {
                log_.push_back(std::string(name) + "@" + std::to_string(clock_->now));
                if (!keepRunning_) timers_[index]->SetEnabled(false);
            },
            interval));
        return *timers_.back();
    }

    std::unique_ptr<StillClock> clock_;
    std::unique_ptr<StepDispatcher> dispatcher_;
    std::vector<std::unique_ptr<QtOneShotTimer>> timers_;
    std::vector<std::string> errors_;
    std::vector<std::string> log_;
    bool keepRunning_ = false;
};

// Each row: what is done to a timer of interval 30 ms, 10 ms of logical time apart, and the
// logical due time that results (relative to the first action; -1: no countdown).
void AdaptersTest::timerRules_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("dueMs");
    QTest::newRow("enable starts the countdown") << QStringList{"on"} << 30;
    QTest::newRow("enable of an enabled timer changes nothing") << QStringList{"on", "on"} << 30;
    QTest::newRow("a different interval restarts it") << QStringList{"on", "interval 50"} << 60;
    QTest::newRow("the same interval changes nothing") << QStringList{"on", "interval 30"} << 30;
    QTest::newRow("an interval set while off waits for the enable")
        << QStringList{"interval 50", "on"} << 60;
    QTest::newRow("off then on starts again") << QStringList{"on", "off", "on"} << 50;
    QTest::newRow("off stops it") << QStringList{"on", "off"} << -1;
    QTest::newRow("interval 0 on an enabled timer stops it")
        << QStringList{"on", "interval 0"} << -1;
}

void AdaptersTest::timerRules() {
    QFETCH(QStringList, actions);
    QFETCH(int, dueMs);
    QtOneShotTimer& timer = MakeTimer("Timer1", 30);
    const std::int64_t start = clock_->now;
    for (const QString& action : actions) {
        if (action == "on") timer.SetEnabled(true);
        if (action == "off") timer.SetEnabled(false);
        if (action.startsWith("interval ")) timer.SetInterval(action.mid(9).toInt());
        clock_->now += 10'000;
    }
    if (dueMs < 0) {
        QVERIFY(!timer.Counting());
    } else {
        QVERIFY(timer.Counting());
        QCOMPARE(timer.DueUs() - start, std::int64_t{dueMs} * 1000);
    }
}

void AdaptersTest::timerDeliveryAdvancesTheClockFirst() {
    QtOneShotTimer& timer = MakeTimer("Timer1", 20);
    timer.SetEnabled(true);
    const std::int64_t due = timer.DueUs();
    QTRY_COMPARE(log_.size(), std::size_t{1});
    // The handler ran with logical time at the due time, not at whatever the clock said.
    QCOMPARE(log_[0], "Timer1@" + std::to_string(due));
    QCOMPARE(clock_->advancedTo, std::vector<std::int64_t>{due});
    QVERIFY(!timer.Enabled());
    QTest::qWait(60);
    QCOMPARE(log_.size(), std::size_t{1});
}

void AdaptersTest::countdownWaitsForAClockThatIsHeld() {
    clock_->held = true;
    QtOneShotTimer& timer = MakeTimer("Timer1", 10);
    timer.SetEnabled(true);
    QTest::qWait(60);
    QVERIFY(log_.empty());
    QVERIFY(timer.Counting());
    clock_->held = false;
    QTRY_COMPARE(log_.size(), std::size_t{1});
}

void AdaptersTest::timerLeftRunningByItsHandlerGoesOn() {
    keepRunning_ = true;
    QtOneShotTimer& timer = MakeTimer("Timer3", 10);
    timer.SetEnabled(true);
    QTRY_VERIFY(log_.size() >= 3);
    timer.SetEnabled(false);
    // One interval after each delivery, in logical time.
    QCOMPARE(clock_->advancedTo[1] - clock_->advancedTo[0], std::int64_t{10'000});
    QCOMPARE(clock_->advancedTo[2] - clock_->advancedTo[1], std::int64_t{10'000});
}

void AdaptersTest::intervalZeroAndDisabledTimersNeverFire() {
    QtOneShotTimer& zero = MakeTimer("Timer1", 0);
    zero.SetEnabled(true);
    QtOneShotTimer& off = MakeTimer("Timer2", 5);
    off.SetEnabled(true);
    off.SetEnabled(false);
    QtOneShotTimer& stillOff = MakeTimer("Timer4", 5);
    stillOff.SetInterval(7);
    QTest::qWait(50);
    QVERIFY(log_.empty());
    QVERIFY(zero.Enabled());
}

void AdaptersTest::stepFailureIsReportedOnceAndTheProgramGoesOn() {
    bool after = false;
    dispatcher_->Run([&] {
        // A handler called from inside the step (a text change the step raised) is part of it:
        // its failure abandons the whole step.
        dispatcher_->Run([] { throw KeylarkError("'x' 不是有效的整数值"); });
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(errors_, std::vector<std::string>{"'x' 不是有效的整数值"});
    QVERIFY(!dispatcher_->InStep());

    dispatcher_->Run([] { throw std::runtime_error("other"); });
    QCOMPARE(errors_.size(), std::size_t{2});
    int ran = 0;
    dispatcher_->Run([&] { ++ran; });
    QCOMPARE(ran, 1);
}

void AdaptersTest::timerEventsAreHeldWhileAStepRunsItsOwnEventLoop() {
    QtOneShotTimer& late = MakeTimer("Timer2", 15);
    QtOneShotTimer& early = MakeTimer("Timer1", 5);
    dispatcher_->Run([&] {
        late.SetEnabled(true);
        early.SetEnabled(true);
        log_.push_back("step begins");
        // Like a message box opened by the step: both timers fall due meanwhile.
        SpinNested(80);
        QCOMPARE(dispatcher_->HeldCount(), std::size_t{2});
        log_.push_back("step ends");
    });
    QTRY_COMPARE(log_.size(), std::size_t{4});
    const std::int64_t start = 5'000'000;
    QCOMPARE(log_, (std::vector<std::string>{"step begins", "step ends",
                                             "Timer1@" + std::to_string(start + 5'000),
                                             "Timer2@" + std::to_string(start + 15'000)}));
}

void AdaptersTest::heldEventOfATimerTurnedOffMeanwhileIsDropped() {
    QtOneShotTimer& stopped = MakeTimer("Timer1", 5);
    QtOneShotTimer& rearmed = MakeTimer("Timer2", 5);
    dispatcher_->Run([&] {
        stopped.SetEnabled(true);
        rearmed.SetEnabled(true);
        SpinNested(40);
        stopped.SetEnabled(false);
        // A new countdown replaces the event of the old one.
        clock_->now += 1'000'000;
        rearmed.SetInterval(6);
    });
    QTRY_COMPARE(log_.size(), std::size_t{1});
    QTest::qWait(30);
    QCOMPARE(log_, std::vector<std::string>{"Timer2@" + std::to_string(5'000'000 + 1'006'000)});
}

void AdaptersTest::memoRaisesChangesByTheRules() {
    PracticeMemo memo;
    int changes = 0;
    memo.SetChangeHandler([&] { ++changes; });
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));

    QTest::keyClicks(&memo, "ab");
    QCOMPARE(changes, 2);
    QCOMPARE(memo.Text(), U"ab");
    // The 8-bit view follows every kind of change: typing, setting, clearing, appending.
    QCOMPARE(memo.View().Codes(), "ab");
    QTest::keyClicks(&memo, "C");
    QCOMPARE(memo.View().Codes(), "abC");
    QVERIFY(memo.View().HasCapitals());
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(changes, 4);
    changes = 2;

    memo.SetText(U"ab");
    QCOMPARE(changes, 2);
    memo.SetText(U"xyz");
    QCOMPARE(changes, 3);
    QCOMPARE(memo.View().Codes(), "xyz");
    // A no-break space stays itself, and setting the same text again is no change.
    memo.SetText(U"x\u00a0y");
    QCOMPARE(memo.Text(), U"x\u00a0y");
    QCOMPARE(int(memo.View().CodeAt(2)), 160);
    memo.SetText(U"x\u00a0y");
    QCOMPARE(changes, 4);
    memo.SetText(U"xyz");
    changes = 3;
    memo.SetFontColour(Colour::Cream);
    QCOMPARE(changes, 3);
    QCOMPARE(memo.palette().color(QPalette::Text), QColor(255, 251, 240));

    memo.Clear();
    QCOMPARE(changes, 3);
    QCOMPARE(memo.Text(), U"");
    QCOMPARE(memo.View().Length(), 0);

    memo.AppendLine(U"cq");
    memo.AppendLine(U"de");
    QCOMPARE(changes, 5);
    QCOMPARE(memo.View().Codes(), "cq\r\nde\r\n");
    QCOMPARE(memo.Text(), U"cq\nde\n");
    // An empty line appended is a change too.
    memo.SetText(U"cq");
    memo.AppendLine(U"");
    QCOMPARE(changes, 7);
    QCOMPARE(memo.Text(), U"cq\n\n");
    // What is in the box already stays as it is, a no-break space included.
    memo.SetText(U"a\u00a0b");
    memo.AppendLine(U"c\u00a0d");
    QCOMPARE(memo.Text(), U"a\u00a0b\nc\u00a0d\n");
    QCOMPARE(changes, 9);
}

void AdaptersTest::errorTextFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Chinese last") << QString::fromUtf8("'abc' 不是有效的整数值")
                                  << QString::fromUtf8("'abc' 不是有效的整数值.");
    QTest::newRow("letter") << "Division by zero"
                            << "Division by zero.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("blank") << "Done "
                           << "Done ";
    QTest::newRow("comma sorts before") << "a,"
                                        << "a,";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("outside the BMP") << QString::fromUtf8("x😀") << QString::fromUtf8("x😀.");
    QTest::newRow("empty") << ""
                           << "";
}

void AdaptersTest::errorTextFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MessageBox::ErrorText(message), shown);
}

KEYLARK_GUI_TEST_MAIN(AdaptersTest)
#include "adapters_test.moc"
