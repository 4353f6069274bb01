// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The main window under a real X server, with clicks and a close request sent through the
// server by a second client (XTest) while a step blocks the user-interface thread, as a user's
// clicks arrive. The sound is judged from what the recording device received.

#include <QApplication>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recorded_window.h"
#include "tests/ui/x_input_sender.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::Elements;
using keylark::testing::FindMarks;
using keylark::testing::Mark;
using keylark::testing::XInputSender;

namespace {

XInputSender::Action ClickAt(int atMs, QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    return XInputSender::Click(atMs, p.x(), p.y());
}

}  // namespace

class Form1XInputTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void pauseDuringACharacterLeavesThatCharactersTones();
    void pauseActsWhereTheEarIs_data();
    void pauseActsWhereTheEarIs();
    void deviceSwitchDuringACharacterTakesEffectWithTheNext();
    void stopDuringTheLastCharacterOfARepeatEndsPlayback();
    void closeDuringACharacterEndsKeying();

  private:
    TForm1& Form() { return window_->form; }
    std::vector<Mark> Marks() const { return window_->Marks(); }
    // Speed 25 wpm: dot 40 ms, dash 120 ms, character gap 120 ms, step timer 60 ms.
    void Prepare(const QString& text) {
        TForm1& f = Form();
        f.Edit2->setFocus();
        f.Edit2->selectAll();
        QTest::keyClicks(f.Edit2, "25");
        f.Memo1->setFocus();
        QTest::keyClicks(f.Memo1, text);
        QVERIFY(f.Button1->isEnabled());
    }

    std::unique_ptr<testing::RecordedWindow> window_;
    XInputSender sender_;
};

void Form1XInputTest::init() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real X server");
    MessageBox::SetOpenHook([](QMessageBox& box) { box.done(QMessageBox::Ok); });
    window_ = std::make_unique<testing::RecordedWindow>();
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
}

void Form1XInputTest::cleanup() {
    sender_.Join();
    window_.reset();
    MessageBox::SetOpenHook({});
}

void Form1XInputTest::pauseDuringACharacterLeavesThatCharactersTones() {
    Prepare("00000");
    // The first "0" (five dashes) is heard from about 450 ms to 1330 ms after the run click (the
    // output runs 150 ms ahead of the ear).
    TForm1& f = Form();
    sender_.Start({ClickAt(0, f.Button1), ClickAt(700, f.Button4)});
    QTest::qWait(2500);
    QCOMPARE(QString::fromStdString(Elements(Marks(), 40)), "-----");
    QVERIFY(!f.Sequencer().Running);
    QCOMPARE(f.Sequencer().Position, 2);
}

void Form1XInputTest::pauseActsWhereTheEarIs_data() {
    QTest::addColumn<int>("atMs");
    QTest::addColumn<int>("tones");
    // 20 wpm, "eeee...": each e's step is 150 ms of character gap, the e (50 ms) and the 25 ms
    // left of the step timer's countdown; a step is heard from its character gap on. The third e
    // is heard from about 1005 ms after the run click (the output's lead and the stream's
    // opening, the lead-in and two characters), its step from about 855 ms; on a busy machine
    // the window takes the run click a little later.
    QTest::newRow("60 ms before the third e's step") << 795 << 2;
    QTest::newRow("inside the third e's character gap") << 930 << 3;
    QTest::newRow("inside the third e") << 1030 << 3;
    QTest::newRow("in the fourth e's character gap") << 1130 << 4;
}

void Form1XInputTest::pauseActsWhereTheEarIs() {
    QFETCH(int, atMs);
    QFETCH(int, tones);
    TForm1& f = Form();
    f.Edit2->setFocus();
    f.Edit2->selectAll();
    QTest::keyClicks(f.Edit2, "20");
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "eeeeeeeeee");
    const std::int64_t sentUs = SteadyTime().NowUs();
    sender_.Start({ClickAt(0, f.Button1), ClickAt(atMs, f.Button4)});
    QTest::qWait(atMs + 1500);
    const std::vector<Mark> marks = Marks();
    // Where the click landed against what was heard (the device plays from its open in real
    // time): before the third e's step (150 ms before its tone), inside that step (to 75 ms
    // after the tone), or inside the fourth's; 10 ms from either edge.
    const std::vector<RecordingDevice::Stream> streams = window_->device.Streams();
    QVERIFY(!streams.empty() && marks.size() >= 2);
    const double thirdMs =
        static_cast<double>(streams.front().openedUs - sentUs) / 1000 + marks[1].startMs + 225;
    const double clickToThird = atMs - thirdMs;
    const double stepStart = -150 + 225 * (tones - 3);
    const bool landed =
        (tones == 2 || clickToThird >= stepStart + 10) && clickToThird <= stepStart + 225 - 10;
    QVERIFY2(landed, qPrintable(QString("click %1 ms from the third e").arg(clickToThird)));
    QCOMPARE(static_cast<int>(marks.size()), tones);
    QCOMPARE(f.Sequencer().Position, tones + 1);
    QCOMPARE(f.Edit6->text(), QString::fromUtf8("已读数量:   ") + QString::number(tones));
}

void Form1XInputTest::deviceSwitchDuringACharacterTakesEffectWithTheNext() {
    Prepare("0ee");
    TForm1& f = Form();
    sender_.Start({ClickAt(0, f.Button1), ClickAt(700, f.RadioButton2)});
    QTest::qWait(2500);
    QVERIFY(f.RadioButton2->isChecked());
    const std::vector<Mark> marks = Marks();
    QCOMPARE(QString::fromStdString(Elements(marks, 40)), "----- . .");
    // Both e's with the speaker's dot (1200 / 25 = 48 ms), not the sound card's 40 ms.
    for (std::size_t k = 5; k < marks.size(); ++k) {
        QVERIFY2(std::abs(marks[k].lengthMs - 48) < 3,
                 qPrintable(QString::number(marks[k].lengthMs)));
    }
}

void Form1XInputTest::stopDuringTheLastCharacterOfARepeatEndsPlayback() {
    Prepare("ab");
    TForm1& f = Form();
    f.CheckBox3->setChecked(true);
    // Heard: "a" 450-650 ms, "b" 770-1250 ms; the repeat would start about 1310 ms.
    sender_.Start({ClickAt(0, f.Button1), ClickAt(800, f.Button9)});
    QTest::qWait(2500);
    QCOMPARE(QString::fromStdString(Elements(Marks(), 40)), ".- -...");
    QVERIFY(!f.Sequencer().Running);
    QVERIFY(!f.Timer3->Enabled());
}

void Form1XInputTest::closeDuringACharacterEndsKeying() {
    QApplication::setQuitOnLastWindowClosed(false);
    Prepare("00000");
    TForm1& f = Form();
    // The first "0" is heard from about 450 ms to 1330 ms after the run click; the close comes
    // inside its second dash, which ends there with a short fade; nothing after it is heard.
    sender_.Start({ClickAt(0, f.Button1), XInputSender::Close(700, f.winId())});
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 2000);
    QTest::qWait(1500);
    const std::vector<Mark> marks = Marks();
    const QString elements = QString::fromStdString(Elements(marks, 40));
    QVERIFY2(!marks.empty() && marks.size() <= 3, qPrintable(elements));
    QVERIFY2(QString("---").startsWith(elements.left(static_cast<int>(marks.size()) - 1)),
             qPrintable(elements));
    for (auto* t : {f.Timer1, f.Timer2, f.Timer3, f.Timer4}) QVERIFY(!t->Enabled());
    QApplication::setQuitOnLastWindowClosed(true);
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Form1XInputTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "form1_xinput_test.moc"
