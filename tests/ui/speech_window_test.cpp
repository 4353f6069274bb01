// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The main window speaking through the real speech engine when the engine cannot start: the
// error box at the lead-in step, where the engine is first asked, playback halted there, and the
// text played from there by a run click once the engine can start. A program of its own, since the
// engine is one per process.

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

#include "sound/audio_output.h"
#include "sound/speech.h"
#include "tests/sound/speech_data.h"
#include "tests/sound/tone_analysis.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;

class SpeechWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void speechThatCannotStartHaltsPlaybackAtTheLeadIn();

  private:
    TForm1& Form() { return window_->form; }

    std::unique_ptr<testing::SpeechDataDir> data_;
    std::unique_ptr<testing::RecordedWindow> window_;
    struct Shown {
        QMessageBox::Icon icon;
        QString title, text;
    };
    std::vector<Shown> boxes_;
};

void SpeechWindowTest::init() {
    boxes_.clear();
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back({box.icon(), box.windowTitle(), box.text()});
        box.done(QMessageBox::Ok);
    });
    data_ = std::make_unique<testing::SpeechDataDir>();
    window_ = std::make_unique<testing::RecordedWindow>([this](AudioOutput& audio) {
        return std::make_unique<EngineSpeech>(audio, data_->Path());
    });
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
}

void SpeechWindowTest::cleanup() {
    window_.reset();
    data_.reset();
    MessageBox::SetOpenHook({});
}

void SpeechWindowTest::speechThatCannotStartHaltsPlaybackAtTheLeadIn() {
    TForm1& f = Form();
    QTest::mouseClick(f.CheckBox4, Qt::LeftButton, {}, QPoint(6, f.CheckBox4->height() / 2));
    QVERIFY(f.CheckBox4->isChecked());
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "ee");
    const QString progress0 = QString::fromUtf8("已读数量:   0");

    // The lead-in has nothing to say, but the engine is asked there, and cannot start.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), std::size_t{1}, 5000);
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
    QCOMPARE(boxes_[0].text, "No such file or directory, ProgID: \"espeak-ng\"");
    // Halted at the lead-in: not retried on its own, the position, the run state, the locked
    // fields and the displays as the step left them.
    QTest::qWait(500);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(f.Sequencer().Position, 0);
    QVERIFY(f.Sequencer().Running);
    QVERIFY(!f.Timer1->Enabled());
    QVERIFY(!f.Edit1->isEnabled());
    QCOMPARE(f.Edit6->text(), progress0);
    QCOMPARE(f.Panel2->text(), QString());
    QVERIFY(testing::FindTones(window_->device.AllFrames(), window_->audio->StreamRate(), 100, 48)
                .empty());

    // A run click tries the lead-in again.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), std::size_t{2}, 5000);
    QCOMPARE(boxes_[1].text, boxes_[0].text);
    QCOMPARE(f.Sequencer().Position, 0);

    // With speech data in place, a run click says the first e and keys it, then the second.
    data_->Fill();
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.Edit6->text() == " " && f.Edit1->isEnabled(), 15000);
    QTest::qWait(150);
    QCOMPARE(boxes_.size(), std::size_t{2});

    const double dotFrames = f.Sequencer().Timings.DotMs * window_->audio->StreamRate() / 1000.0;
    std::vector<char> heard;  // 's' for a stretch of speech, '.' for a dot
    for (const auto& t :
         testing::FindTones(window_->device.AllFrames(), window_->audio->StreamRate(), 100, 48)) {
        const bool dot = std::abs(t.frequencyHz - 750) < 10 &&
                         std::abs(static_cast<double>(t.Length()) - dotFrames) < 0.003 * 48000;
        const char kind = dot ? '.' : 's';
        if (heard.empty() || heard.back() != kind || dot) heard.push_back(kind);
    }
    QCOMPARE(QString::fromLatin1(heard.data(), static_cast<qsizetype>(heard.size())), "s.s.");
}

KEYLARK_GUI_TEST_MAIN(SpeechWindowTest)
#include "speech_window_test.moc"
