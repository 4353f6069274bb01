// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The send practice window with the main window, on Qt's offscreen platform, its sidetone on a
// recording device: opened from the menu; its keys key and never press its buttons (and a key's
// auto-repeat makes nothing); what is keyed is heard and decoded; a round is scored; it and the
// main window's playback refuse each other, and it gives its stream back when it closes. A round
// scored with something sent is kept in the history the window is given (the progress window
// shows it); one with nothing sent is not.

#include <QAction>
#include <QChartView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "training/unit4.h"
#include "training/unit5.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;

class SendWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void openedFromTheMenuWithEveryControlNamed();
    void keysKeyAndNeverPressButtons();
    void aKeysAutoRepeatMakesNoElement();
    void whatIsKeyedIsHeardAndDecoded();
    void aRoundIsScored();
    void mainWindowAndSendPracticeRefuseEachOther();
    void aRoundSentIsKeptInTheHistory();

  private:
    void Open() {
        Form().Send1->trigger();
        QTRY_VERIFY(form4_->isVisible());
    }
    void Key(QWidget* to, QEvent::Type type, int key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(to, &event);
    }
    std::size_t TonesHeard() {
        std::size_t tones = 0;
        for (const auto& s : sideDevice_->Streams()) {
            tones += keylark::testing::FindTones(s.frames, 48000, 400, 48).size();
        }
        return tones;
    }
    TForm1& Form() { return window_->form; }

    std::unique_ptr<testing::RecordedWindow> window_;
    std::unique_ptr<QTemporaryDir> historyDir_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<RecordingDevice> sideDevice_;
    std::unique_ptr<TForm4> form4_;
    std::vector<QString> boxes_;
};

void SendWindowTest::init() {
    boxes_.clear();
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back(box.text());
        box.done(QMessageBox::Ok);
    });
    window_ = std::make_unique<testing::RecordedWindow>();
    historyDir_ = std::make_unique<QTemporaryDir>();
    history_ = std::make_unique<HistoryStore>(
        HistoryContext{historyDir_->path().toStdString() + "/keylark", false, 2000});
    sideDevice_ = std::make_unique<RecordingDevice>(SteadyTime());
    form4_ = std::make_unique<TForm4>(window_->session, *history_, [this] {
        SidetoneOptions options;
        options.backends = {sideDevice_->Factory()};
        return std::make_unique<Sidetone>(options);
    });
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
}

void SendWindowTest::cleanup() {
    form4_.reset();
    history_.reset();
    historyDir_.reset();
    window_.reset();
    sideDevice_.reset();
    MessageBox::SetOpenHook({});
}

void SendWindowTest::openedFromTheMenuWithEveryControlNamed() {
    QVERIFY(!form4_->isVisible());
    QVERIFY(form4_->SidetoneStream() == nullptr);
    Open();
    QCOMPARE(form4_->windowTitle(), QString::fromUtf8("发报练习"));
    QVERIFY(form4_->SidetoneStream() != nullptr);
    QTRY_COMPARE(form4_->SidetoneStream()->StreamState(), Sidetone::State::Open);
    for (QWidget* w : form4_->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form4_.get())) continue;
        if (w->parent() && qobject_cast<QAbstractSpinBox*>(w->parent())) continue;
        if (w->parent() && qobject_cast<QKeySequenceEdit*>(w->parent())) continue;
        if (qobject_cast<QAbstractScrollArea*>(w->parentWidget())) continue;  // a viewport
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
}

void SendWindowTest::keysKeyAndNeverPressButtons() {
    Open();
    form4_->Button1->setFocus();
    const struct {
        int key;
        bool paddle;
    } keys[] = {{Qt::Key_Space, false}, {Qt::Key_Up, false},   {Qt::Key_Down, false},
                {Qt::Key_Left, true},   {Qt::Key_Right, true}, {Qt::Key_Control, true}};
    for (const auto& k : keys) {
        Key(form4_->Button1, QEvent::KeyPress, k.key);
        QVERIFY2(form4_->Keyer().KeyDown(), qPrintable(QString::number(k.key, 16)));
        // X repeats a held key as a release and a press, both marked: the key stays down.
        Key(form4_->Button1, QEvent::KeyRelease, k.key, true);
        Key(form4_->Button1, QEvent::KeyPress, k.key, true);
        QVERIFY(form4_->Keyer().KeyDown());
        Key(form4_->Button1, QEvent::KeyRelease, k.key);
        // A paddle's element is keyed whole; the straight key's line follows the key.
        if (!k.paddle) QVERIFY(!form4_->Keyer().KeyDown());
        QTRY_VERIFY(form4_->Keyer().NextDueUs() == -1);
    }
    // The space bar never pressed the button that had the focus: no round was started.
    QVERIFY(form4_->Edit1->text().isEmpty());
    QVERIFY(!form4_->Button2->isEnabled());
    // A key the learner chose keys too: F for the straight key.
    form4_->KeyEdit1->setKeySequence(QKeySequence(Qt::Key_F));
    Key(form4_->Button1, QEvent::KeyPress, Qt::Key_F);
    QVERIFY(form4_->Keyer().KeyDown());
    Key(form4_->Button1, QEvent::KeyRelease, Qt::Key_F);
    QVERIFY(!form4_->Keyer().KeyDown());
    // The mouse in the keying area: the middle button a straight key, left the dot paddle.
    QTest::mousePress(form4_->Panel1, Qt::MiddleButton);
    QVERIFY(form4_->Keyer().KeyDown());
    QTest::mouseRelease(form4_->Panel1, Qt::MiddleButton);
    QVERIFY(!form4_->Keyer().KeyDown());
    QTest::mousePress(form4_->Panel1, Qt::LeftButton);
    QVERIFY(form4_->Keyer().KeyDown());
    QTest::mouseRelease(form4_->Panel1, Qt::LeftButton);
    QTRY_VERIFY(!form4_->Keyer().KeyDown());
}

void SendWindowTest::aKeysAutoRepeatMakesNoElement() {
    Open();
    // The dot paddle held through three of X's repeats (a release and a press each, marked):
    // one dot, "e". A repeat taken as a press would set the dot memory: "i".
    Key(form4_->Memo1, QEvent::KeyPress, Qt::Key_Left);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(10);
        Key(form4_->Memo1, QEvent::KeyRelease, Qt::Key_Left, true);
        Key(form4_->Memo1, QEvent::KeyPress, Qt::Key_Left, true);
    }
    Key(form4_->Memo1, QEvent::KeyRelease, Qt::Key_Left);
    QTRY_COMPARE_WITH_TIMEOUT(form4_->Memo1->toPlainText(), QStringLiteral("e "), 3000);
}

void SendWindowTest::whatIsKeyedIsHeardAndDecoded() {
    Open();
    form4_->SpinEdit2->setValue(10);  // a dot of 120 ms, where the decoder begins
    QTRY_COMPARE(form4_->SidetoneStream()->StreamState(), Sidetone::State::Open);
    // "t", then "e", with the straight key; each heard as one tone.
    form4_->Input(KeyInput::Straight, true);
    QTest::qWait(360);
    form4_->Input(KeyInput::Straight, false);
    QTest::qWait(1200);
    form4_->Input(KeyInput::Straight, true);
    QTest::qWait(120);
    form4_->Input(KeyInput::Straight, false);
    QTRY_COMPARE_WITH_TIMEOUT(form4_->Memo1->toPlainText(), QStringLiteral("t e "), 3000);
    QTRY_COMPARE(TonesHeard(), std::size_t{2});
}

void SendWindowTest::aRoundIsScored() {
    Open();
    QTest::mouseClick(form4_->Button1, Qt::LeftButton);
    QVERIFY(!form4_->Edit1->text().isEmpty());
    QVERIFY(form4_->Button2->isEnabled());
    QTest::mouseClick(form4_->Button2, Qt::LeftButton);
    QCOMPARE(form4_->Results().size(), std::size_t{1});
    // Nothing sent: every character of the target missed.
    QCOMPARE(form4_->Edit3->text(), QStringLiteral("0.0%"));
    QCOMPARE(form4_->ListBox1->count(), 1);
    QVERIFY(!form4_->Chart1->chart()->series().isEmpty());
    QVERIFY(!form4_->Button2->isEnabled());
    // A round with nothing sent is not kept.
    QVERIFY(history_->AllRounds().empty());
}

void SendWindowTest::aRoundSentIsKeptInTheHistory() {
    Open();
    form4_->ComboBox1->setCurrentIndex(0);
    form4_->SpinEdit1->setValue(1);   // Koch lesson 1: k and m
    form4_->SpinEdit2->setValue(10);  // a dot of 120 ms, where the decoder begins
    QTest::mouseClick(form4_->Button1, Qt::LeftButton);
    const QString target = form4_->Edit1->text();
    QVERIFY(!target.isEmpty());
    // "t" on the dash paddle, the keyer timing the dash whatever the load, then "完成".
    form4_->Input(KeyInput::DashPaddle, true);
    QTest::qWait(60);
    form4_->Input(KeyInput::DashPaddle, false);
    QTRY_VERIFY(!form4_->Sent().empty());  // decoded
    QTest::mouseClick(form4_->Button2, Qt::LeftButton);
    QCOMPARE(form4_->Results().size(), std::size_t{1});
    const SendResult& result = form4_->Results().back();
    QCOMPARE(result.sent.substr(0, 1), std::u32string(U"t"));

    const std::vector<HistoryRound> rounds = history_->AllRounds();
    QCOMPARE(rounds.size(), std::size_t{1});
    const HistoryRound& r = rounds[0];
    QVERIFY(r.kind == RoundKind::Send);
    QCOMPARE(QString::fromStdU32String(r.sent), target);
    QVERIFY(r.copied == result.sent);
    QCOMPARE(r.source, std::string("Koch 第 1 课"));
    QCOMPARE(r.lesson, 1);
    QCOMPARE(r.speedField, std::string("10"));
    QCOMPARE(r.score.accuracy, result.score.accuracy);
    // One dash of 360 ms: 10 wpm, no gap of any kind.
    QCOMPARE(r.keyedUs, std::int64_t{360'000});
    QVERIFY(qAbs(r.send.wpm - 10.0) < 0.01);
    QCOMPARE(r.send, KeptFigures(result.timing));
    QVERIFY(!r.send.elementGapPercent && !r.send.characterGapPercent && !r.send.wordGapPercent);
    // It is a send round, not a copy round: the copy figures are as they were.
    QVERIFY(history_->Progress().days.empty());

    // The progress window lists it on the send rounds' page.
    StepDispatcher dispatcher([](const UiText& message) { QFAIL(message.Compose().c_str()); });
    TForm5 progress(*history_, dispatcher);
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    const std::size_t page = TForm5::kPages - 1;
    QVERIFY(kFigures[page] == Figure::SendRounds);
    QCOMPARE(progress.Rows[page]->rowCount(), 1);
    QCOMPARE(progress.Rows[page]->index(0, 1).data().toString(), QString::fromUtf8("Koch 第 1 课"));
    QVERIFY(progress.Label1->text().contains(QString::fromUtf8("发报 1 轮")));
    // The next round shows there at once, the progress window still open.
    QTest::mouseClick(form4_->Button1, Qt::LeftButton);
    form4_->Input(KeyInput::DotPaddle, true);
    QTest::qWait(30);
    form4_->Input(KeyInput::DotPaddle, false);
    QTRY_VERIFY(!form4_->Sent().empty());
    QTest::mouseClick(form4_->Button2, Qt::LeftButton);
    QCOMPARE(progress.Rows[page]->rowCount(), 2);
}

void SendWindowTest::mainWindowAndSendPracticeRefuseEachOther() {
    Form().Memo1->SetText(U"eeeee eeeee");
    QTest::mouseClick(Form().Button1, Qt::LeftButton);
    QVERIFY(Form().KeyingUnderWay());
    Form().Send1->trigger();
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0], QString::fromUtf8("其他窗口正在播放，不能打开发报练习."));
    QVERIFY(!form4_->isVisible());
    QTest::mouseClick(Form().Button9, Qt::LeftButton);  // stop
    QVERIFY(!Form().KeyingUnderWay());

    Open();
    QTest::mouseClick(Form().Button1, Qt::LeftButton);
    QCOMPARE(boxes_.size(), std::size_t{2});
    QCOMPARE(boxes_[1], QString::fromUtf8("发报练习窗口已打开，不能开始播放."));
    QVERIFY(!Form().KeyingUnderWay());
    // Closed, it gives the stream back, and the main window plays again.
    form4_->close();
    QVERIFY(form4_->SidetoneStream() == nullptr);
    QTRY_VERIFY(!sideDevice_->Streams().empty() && sideDevice_->Streams().back().closedUs != -1);
    QTest::mouseClick(Form().Button1, Qt::LeftButton);
    QVERIFY(Form().KeyingUnderWay());
    QCOMPARE(boxes_.size(), std::size_t{2});
    QTest::mouseClick(Form().Button9, Qt::LeftButton);
    // The stream closed (it does after 3 s idle) before the window goes: a feeder thread still
    // waiting to write then is left behind, detached, and would close a recording device that is
    // gone with the window.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->audio->StreamOpen(), 6000);
}

KEYLARK_GUI_TEST_MAIN(SendWindowTest)
#include "send_window_test.moc"
