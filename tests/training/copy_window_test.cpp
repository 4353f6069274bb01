// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The copy practice window with the main window, on Qt's offscreen platform, keying into a
// recording device: opened from the menu; a round keyed through the main window's engine and
// sound; the copy scored; the next lesson offered; the results saved; the main window's playback
// and a round refusing each other.

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "keying/code_table.h"
#include "keying/text8.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recorded_window.h"
#include "training/unit3.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::Elements;

namespace {

// The dots and dashes of a text as Elements() reads them from a recording: a blank between
// characters, none for a word space.
std::string ElementsOf(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        const CodeEntry& entry = LookUpCode(static_cast<unsigned char>(c));
        if (entry.kind != EntryKind::Elements) continue;
        if (!out.empty()) out += ' ';
        out += entry.elements;
    }
    return out;
}

}  // namespace

class CopyWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void openedFromTheMenuWithEveryControlNamed();
    void aRoundIsKeyedThroughTheMainWindowsSoundAndScored();
    void theNextLessonIsOfferedAtNinetyPercent();
    void enterStartsAndEscStops();
    void resultsAreSavedOnlyWhereTheUserChooses();
    void mainWindowAndRoundRefuseEachOther();
    void aWindowThatGoesInARoundLeavesTheMainWindowWhole();
    void aRoundIsScoredWhenTheCopyIsDone();
    void closingWithRoundsNotSavedAsks();
    void aRoundIsKeptAndTheWindowOpensWhereItWasLeft();
    void anItemRoundsSpeedFollowsEachCopy();
    void theHistoryIsErasedOnlyWhenConfirmedAndKeepsNothingOnRequest();
    void aHistoryThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn();

  private:
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Open() {
        Form().Copy1->trigger();
        QTRY_VERIFY(form3_->isVisible());
    }
    // Starts a round and waits until `characters` of it have been keyed.
    void StartAndKey(std::int32_t characters) {
        Click(form3_->Button1);
        QVERIFY(form3_->Round().Playing());
        QTRY_VERIFY_WITH_TIMEOUT(Keyed() >= characters, 20000);
    }
    std::int32_t Keyed() const {
        // "已发：12 · 0:23 / 1:00"
        static const QRegularExpression keyed(QString::fromUtf8("已发：(\\d+) · "));
        return keyed.match(form3_->Edit1->text()).captured(1).toInt();
    }
    // Once the round's end is heard the window waits for the copy, and says so.
    void WaitForTheCopyToBeWanted() {
        QTRY_VERIFY_WITH_TIMEOUT(form3_->WaitingForCopy(), 3000);
        QVERIFY2(form3_->Edit1->text().startsWith(QString::fromUtf8("等待抄收完成：")),
                 qPrintable(form3_->Edit1->text()));
        QVERIFY(form3_->Button5->isEnabled());
        QVERIFY(!form3_->Button1->isEnabled());
        QVERIFY(!form3_->Button2->isEnabled());
    }
    // The round's result is shown once the copy is done.
    void WaitForResults(std::size_t rounds) {
        QTRY_COMPARE_WITH_TIMEOUT(form3_->Results().size(), rounds, 3000);
        QVERIFY(!form3_->WaitingForCopy());
        QVERIFY(!form3_->Button5->isEnabled());
        QVERIFY(form3_->Button1->isEnabled());
    }
    // Stops the round, and says the copy is done once it is waited for.
    void StopAndWait() {
        const std::size_t rounds = form3_->Results().size();
        Click(form3_->Button2);
        QVERIFY(!form3_->Round().Playing());
        WaitForTheCopyToBeWanted();
        QCOMPARE(form3_->Results().size(), rounds);
        Click(form3_->Button5);
        WaitForResults(rounds + 1);
        QTest::qWait(300);  // the last tone reaches the device
    }

    TForm1& Form() { return window_->form; }
    // Keys a short round of lesson 1 and scores it.
    void PlayARound() {
        StartAndKey(2);
        StopAndWait();
    }
    int SourceIndex(CopySource source) const {
        return static_cast<int>(
            std::find(std::begin(kCopySources), std::end(kCopySources), source) -
            std::begin(kCopySources));
    }
    // Waits until the item being keyed is heard whole and its copy is wanted; gives the item.
    void WaitForItem(QString& item) {
        QTRY_VERIFY_WITH_TIMEOUT(form3_->WaitingForCopy(), 5000);
        item = QString::fromStdU32String(form3_->Round().Groups()).trimmed();
    }
    void Copy(const QString& text) {
        QTest::keyClicks(form3_->Memo1, text);
        QTest::keyClick(form3_->Memo1, Qt::Key_Return);
    }
    std::string HistoryDirectory() const { return dir_->path().toStdString() + "/keylark"; }

    std::unique_ptr<testing::RecordedWindow> window_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<HistoryStore> history_;
    std::unique_ptr<TForm3> form3_;
    std::vector<QString> boxes_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;  // to a question box
};

void CopyWindowTest::init() {
    boxes_.clear();
    answer_ = QMessageBox::Ok;
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back(box.text());
        box.done(box.icon() == QMessageBox::Question ? answer_ : QMessageBox::Ok);
    });
    window_ = std::make_unique<testing::RecordedWindow>();
    dir_ = std::make_unique<QTemporaryDir>();
    history_ = std::make_unique<HistoryStore>(HistoryContext{HistoryDirectory()});
    form3_ = std::make_unique<TForm3>(window_->session, *history_);
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
    // Short rounds: 40 wpm (the spacing follows the speed).
    testing::Retype(Form().Edit2, QStringLiteral("40"));
    QCOMPARE(Form().Edit3->text(), QStringLiteral("40"));
}

void CopyWindowTest::cleanup() {
    form3_.reset();
    history_.reset();
    dir_.reset();
    window_.reset();
    MessageBox::SetOpenHook({});
}

void CopyWindowTest::openedFromTheMenuWithEveryControlNamed() {
    QVERIFY(!form3_->isVisible());
    QCOMPARE(Form().Copy1->text(), QString::fromUtf8("抄收练习"));
    QVERIFY(Form().R1->actions().contains(Form().Copy1));
    Open();
    QCOMPARE(form3_->windowTitle(), QString::fromUtf8("抄收练习"));
    QCOMPARE(form3_->Label4->text(), QString::fromUtf8("字符：k m"));

    // Every control that takes the focus has a name for the screen reader, and Tab reaches them
    // in this order.
    const QList<QWidget*> order = {form3_->ComboBox1, form3_->SpinEdit1, form3_->ComboBox2,
                                   form3_->Button10,  form3_->SpinEdit2, form3_->SpinEdit3,
                                   form3_->Button1,   form3_->Button2,   form3_->Memo1,
                                   form3_->Button5,   form3_->Button3,   form3_->Button4,
                                   form3_->Edit1,     form3_->Edit2,     form3_->Memo2,
                                   form3_->ListBox1,  form3_->Button6,   form3_->Button7,
                                   form3_->Button8,   form3_->Button9,   form3_->CheckBox1};
    for (QWidget* w : form3_->findChildren<QWidget*>()) {
        if (w->focusPolicy() & Qt::TabFocus && !w->accessibleName().isEmpty()) continue;
        if (w->focusPolicy() & Qt::TabFocus && w->parentWidget() &&
            !w->parentWidget()->accessibleName().isEmpty()) {
            continue;  // the parts of a spin box, a list or a text box: named by their owner
        }
        QVERIFY2(!(w->focusPolicy() & Qt::TabFocus), qPrintable(w->objectName()));
    }
    for (QWidget* w : order) QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    QWidget* w = form3_->ComboBox1;
    for (qsizetype i = 1; i < order.size(); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (!order.contains(w));
        QCOMPARE(w->objectName(), order[i]->objectName());
    }
    QCOMPARE(form3_->SpinEdit1->accessibleName(), QString::fromUtf8("课程"));
    QCOMPARE(form3_->Memo1->accessibleName(), QString::fromUtf8("抄收"));

    // Another source: the lesson field is not used.
    form3_->ComboBox1->setCurrentIndex(3);
    QCOMPARE(form3_->Label4->text(), QString::fromUtf8("字符：0123456789"));
    QVERIFY(!form3_->SpinEdit1->isEnabled());
}

void CopyWindowTest::aRoundIsKeyedThroughTheMainWindowsSoundAndScored() {
    Open();
    form3_->SpinEdit1->setValue(2);  // k m u
    StartAndKey(3);
    // The main window's speed fields are locked while the round plays, as for its own playback.
    QVERIFY(!Form().Edit1->isEnabled());
    QVERIFY(!form3_->Button1->isEnabled());
    // What is typed is not shown against the sent text before the round ends.
    form3_->Memo1->setFocus();
    QTest::keyClicks(form3_->Memo1, QStringLiteral("KMU"));
    QVERIFY(form3_->Edit2->text().isEmpty());
    QVERIFY(form3_->Memo2->toPlainText().isEmpty());
    StartAndKey(0);  // refused quietly: the start button is disabled while a round plays
    QTRY_VERIFY_WITH_TIMEOUT(Keyed() >= 12, 20000);
    StopAndWait();

    QVERIFY(Form().Edit1->isEnabled());
    QCOMPARE(form3_->Results().size(), std::size_t{1});
    const RoundResult& r = form3_->Results()[0];
    QVERIFY(r.sent.size() >= 12);
    QCOMPARE(
        QString::fromStdU32String(r.sent),
        QString::fromStdU32String(form3_->Round().Groups()).left(static_cast<int>(r.sent.size())));
    QCOMPARE(QString::fromStdU32String(r.copied), QStringLiteral("KMU"));
    QCOMPARE(r.score.sent,
             static_cast<int>(r.sent.size() - std::count(r.sent.begin(), r.sent.end(), U' ')));
    QCOMPARE(form3_->Edit2->text(), QString::fromStdString(AccuracyText(r.score)));
    QVERIFY(form3_->Memo2->toPlainText().contains(QString::fromUtf8("已发：")));
    QCOMPARE(form3_->ListBox1->count(), 1);
    QVERIFY(form3_->ListBox1->item(0)->text().startsWith(
        QString::fromUtf8("第 1 轮  Koch 第 2 课  40/40 wpm")));

    // Heard: exactly the round's keyed characters, on the one stream of the main window's sound.
    QCOMPARE(window_->device.Streams().size(), std::size_t{1});
    const auto marks = window_->Marks();
    QCOMPARE(QString::fromStdString(Elements(marks, 25)),
             QString::fromStdString(ElementsOf(r.sent)));
}

void CopyWindowTest::theNextLessonIsOfferedAtNinetyPercent() {
    Open();
    QVERIFY(!form3_->Button3->isEnabled());
    // A copy of nothing: 0 %, no offer.
    StartAndKey(2);
    StopAndWait();
    QCOMPARE(form3_->Results().back().score.accuracy, 0.0);
    QVERIFY(!form3_->Button3->isEnabled());

    // The first two groups copied as they were sent; the stop comes after them (or one
    // character into the third group): 100 % or 10 of 11, offered either way.
    StartAndKey(1);
    const QString groups = QString::fromStdU32String(form3_->Round().Groups());
    form3_->Memo1->setFocus();
    QTest::keyClicks(form3_->Memo1, groups.left(11));
    QTRY_VERIFY_WITH_TIMEOUT(Keyed() >= 12, 20000);
    StopAndWait();
    const CopyScore& s = form3_->Results().back().score;
    QVERIFY2(s.accuracy >= 0.9, qPrintable(form3_->Edit2->text()));
    QVERIFY(form3_->Button3->isEnabled());
    QVERIFY(form3_->Memo2->toPlainText().contains(QString::fromUtf8("可以进入下一课")));
    Click(form3_->Button3);
    QCOMPARE(form3_->SpinEdit1->value(), 2);
    QCOMPARE(form3_->Label4->text(), QString::fromUtf8("字符：k m u"));
    QVERIFY(!form3_->Button3->isEnabled());
}

void CopyWindowTest::enterStartsAndEscStops() {
    Open();
    form3_->ComboBox2->setFocus();
    QTest::keyClick(form3_->ComboBox2, Qt::Key_Return);
    QVERIFY(form3_->Round().Playing());
    QTRY_VERIFY_WITH_TIMEOUT(Keyed() >= 2, 20000);
    // In the copy field Enter is a line break; Esc stops the round.
    form3_->Memo1->setFocus();
    QTest::keyClicks(form3_->Memo1, QStringLiteral("km"));
    QTest::keyClick(form3_->Memo1, Qt::Key_Return);
    QTest::keyClicks(form3_->Memo1, QStringLiteral("mk"));
    QVERIFY(form3_->Round().Playing());
    QTest::keyClick(form3_->Memo1, Qt::Key_Escape);
    QVERIFY(!form3_->Round().Playing());
    // Once the copy is waited for, Enter in the copy field says it is done.
    WaitForTheCopyToBeWanted();
    QTest::keyClick(form3_->Memo1, Qt::Key_Return);
    WaitForResults(1);
    QCOMPARE(QString::fromStdU32String(form3_->Results().back().copied), QStringLiteral("km\nmk"));
    // Enter on a focused button clicks it.
    form3_->Button1->setFocus();
    QTest::keyClick(form3_->Button1, Qt::Key_Return);
    QVERIFY(form3_->Round().Playing());
    form3_->Button2->setFocus();
    QTest::keyClick(form3_->Button2, Qt::Key_Enter);
    QVERIFY(!form3_->Round().Playing());
    WaitForTheCopyToBeWanted();
    form3_->Button5->setFocus();
    QTest::keyClick(form3_->Button5, Qt::Key_Enter);
    WaitForResults(2);
    // The lesson field too starts a round on Enter, and Esc there stops it.
    form3_->SpinEdit1->setFocus();
    QTest::keyClick(form3_->SpinEdit1, Qt::Key_Enter);
    QVERIFY(form3_->Round().Playing());
    QTest::keyClick(form3_->SpinEdit1, Qt::Key_Escape);
    QVERIFY(!form3_->Round().Playing());
    WaitForTheCopyToBeWanted();
    Click(form3_->Button5);
    WaitForResults(3);
}

void CopyWindowTest::resultsAreSavedOnlyWhereTheUserChooses() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rounds.csv"));
    int asked = 0;
    QString answer;
    form3_->SetFileNameChooser([&](QWidget*) {
        ++asked;
        return answer;
    });
    Open();
    QVERIFY(!form3_->Button4->isEnabled());  // nothing to save yet
    for (int round = 0; round < 2; ++round) {
        StartAndKey(2);
        StopAndWait();
    }
    QVERIFY(form3_->Button4->isEnabled());
    Click(form3_->Button4);  // cancelled
    QCOMPARE(asked, 1);
    QVERIFY(dir.isValid() && QDir(dir.path()).isEmpty());
    answer = path;
    Click(form3_->Button4);
    QCOMPARE(asked, 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // UTF-8, and says so
    QCOMPARE(bytes.toStdString(), ResultsCsv(form3_->Results()));
    const QString csv = QString::fromUtf8(bytes);
    QCOMPARE(csv, QString::fromStdString(ResultsCsv(form3_->Results())));
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 3);
    QVERIFY(csv.contains(QString::fromUtf8("\r\n2,Koch 第 1 课,40,40,")));
    QVERIFY(boxes_.empty());

    // A place that cannot be written: the error box says so.
    answer = dir.filePath(QStringLiteral("no/such/dir/rounds.csv"));
    Click(form3_->Button4);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QVERIFY(boxes_[0].startsWith(QString::fromUtf8("无法保存 ")));
}

void CopyWindowTest::mainWindowAndRoundRefuseEachOther() {
    Open();
    Form().Memo1->SetText(U"eeeee eeeee eeeee");
    QVERIFY(Form().Button1->isEnabled());
    Click(Form().Button1);
    QVERIFY(Form().KeyingUnderWay());
    Click(form3_->Button1);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0], QString::fromUtf8("主窗口正在播放，不能开始抄收练习."));
    QVERIFY(!form3_->Round().Playing());
    QVERIFY(form3_->Button1->isEnabled());
    Click(Form().Button9);  // stop
    QVERIFY(!Form().KeyingUnderWay());
    QTest::qWait(300);
    const std::size_t mainMarks = window_->Marks().size();

    StartAndKey(1);
    Click(Form().Button1);
    QCOMPARE(boxes_.size(), std::size_t{2});
    QCOMPARE(boxes_[1], QString::fromUtf8("抄收练习正在进行，主窗口不能开始播放."));
    QVERIFY(!Form().KeyingUnderWay());
    // The network's auto play is refused the same way and can be armed again afterwards.
    Form().Timer4->SetEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), std::size_t{3}, 3000);
    QVERIFY(!Form().Timer4->Enabled());
    QVERIFY(form3_->Round().Playing());
    StopAndWait();

    // On the stream: the main window's "e"s up to its stop, then the round's characters alone.
    const auto marks = window_->Marks();
    const std::vector<keylark::testing::Mark> roundMarks(marks.begin() + mainMarks, marks.end());
    QCOMPARE(QString::fromStdString(Elements(roundMarks, 25)),
             QString::fromStdString(ElementsOf(form3_->Results().back().sent)));
    QCOMPARE(window_->device.Streams().size(), std::size_t{1});

    // Once the round is over the main window plays again.
    Click(Form().Button1);
    QVERIFY(Form().KeyingUnderWay());
    QCOMPARE(boxes_.size(), std::size_t{3});
}

void CopyWindowTest::aWindowThatGoesInARoundLeavesTheMainWindowWhole() {
    // The copy window goes while its round plays, its steps computed ahead of the ear: the round
    // stops where the ear is and leaves nothing behind on the main window's step rules and
    // time line.
    Open();
    StartAndKey(2);
    QVERIFY(!Form().Edit1->isEnabled());
    form3_.reset();
    QTest::qWait(300);
    const auto roundMarks = window_->Marks();
    const QString round = QString::fromStdString(Elements(roundMarks, 25));
    for (const QString& character : round.split(QLatin1Char(' '))) {
        QVERIFY2(character == QStringLiteral("-.-") || character == QStringLiteral("--"),
                 qPrintable(round));
    }
    QVERIFY(Form().Edit1->isEnabled());

    // The main window keys alone afterwards, on the same stream.
    Form().Memo1->SetText(U"eee");
    Click(Form().Button1);
    QVERIFY(Form().KeyingUnderWay());
    QTRY_VERIFY_WITH_TIMEOUT(!Form().Sequencer().Running, 5000);
    QTest::qWait(300);
    const auto marks = window_->Marks();
    const std::vector<keylark::testing::Mark> mainMarks(marks.begin() + roundMarks.size(),
                                                        marks.end());
    QCOMPARE(QString::fromStdString(Elements(mainMarks, 25)), QStringLiteral(". . ."));
    QCOMPARE(window_->device.Streams().size(), std::size_t{1});
}

void CopyWindowTest::aRoundIsScoredWhenTheCopyIsDone() {
    // A copier behind the sound: what is typed after the round's end is heard is scored, and
    // the round is scored when the grace after the last change of the copy is over.
    Open();
    StartAndKey(8);
    Click(form3_->Button2);
    WaitForTheCopyToBeWanted();
    QCOMPARE(form3_->Results().size(), std::size_t{0});
    QVERIFY(form3_->Edit2->text().isEmpty());
    const QString groups = QString::fromStdU32String(form3_->Round().Groups());
    form3_->Memo1->setFocus();
    QElapsedTimer typing;
    typing.start();
    for (const QChar c : groups.left(8)) {
        QTest::keyClicks(form3_->Memo1, QString(c).toUpper());
        QTest::qWait(400);  // a slow copier: every key starts the grace again
        QVERIFY(form3_->WaitingForCopy());
    }
    const qint64 lastKey = typing.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!form3_->WaitingForCopy(), 10000);
    const qint64 waited = typing.elapsed() - lastKey;
    QVERIFY2(waited >= 2900, qPrintable(QString::number(waited)));  // the grace: 3 s at least
    WaitForResults(1);
    const RoundResult& r = form3_->Results().back();
    QCOMPARE(QString::fromStdU32String(r.copied), groups.left(8).toUpper());
    QCOMPARE(r.score.correct, r.score.sent);
    QCOMPARE(form3_->Edit2->text(), QStringLiteral("100.0%"));
    // The speeds as keyed: the fields, and beside them the PARIS figures of the time line (the
    // sound card's 25 ms dot at 40 wpm is 48 by the standard).
    QCOMPARE(r.speed, std::string("40"));
    QVERIFY2(std::abs(r.speeds.character - 48.0) < 0.05,
             qPrintable(QString::number(r.speeds.character)));
    QVERIFY(r.speeds.overall > 20 && r.speeds.overall < r.speeds.character);
    QVERIFY2(form3_->ListBox1->item(0)->text().contains(
                 QString::fromUtf8("40/40 wpm（PARIS 48.0/%1）").arg(r.speeds.overall, 0, 'f', 1)),
             qPrintable(form3_->ListBox1->item(0)->text()));
}

void CopyWindowTest::closingWithRoundsNotSavedAsks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rounds.csv"));
    form3_->SetFileNameChooser([&](QWidget*) { return path; });
    Open();
    // Nothing to save: the window closes without a question.
    QVERIFY(form3_->close());
    QVERIFY(boxes_.empty());
    Open();
    StartAndKey(2);
    StopAndWait();
    answer_ = QMessageBox::Cancel;
    QVERIFY(!form3_->close());
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0], QString::fromUtf8("有 1 轮抄收成绩尚未保存。要保存吗？"));
    QVERIFY(form3_->isVisible());
    // Let go: the window closes, and the program does not ask about it again.
    answer_ = QMessageBox::Discard;
    QVERIFY(form3_->close());
    QVERIFY(!form3_->isVisible());
    QCOMPARE(boxes_.size(), std::size_t{2});

    // A round waited for when the program closes is scored and asked about; saved when told.
    Open();
    StartAndKey(2);
    Click(form3_->Button2);
    WaitForTheCopyToBeWanted();
    answer_ = QMessageBox::Cancel;
    QVERIFY(!Form().close());
    QCOMPARE(boxes_.size(), std::size_t{3});
    QCOMPARE(boxes_[2], QString::fromUtf8("有 1 轮抄收成绩尚未保存。要保存吗？"));
    QCOMPARE(form3_->Results().size(), std::size_t{2});
    QVERIFY(Form().isVisible());
    answer_ = QMessageBox::Save;
    QVERIFY(Form().close());
    QCOMPARE(boxes_.size(), std::size_t{4});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QString::fromStdString(ResultsCsv(form3_->Results())));
}

void CopyWindowTest::aRoundIsKeptAndTheWindowOpensWhereItWasLeft() {
    Open();
    form3_->SpinEdit1->setValue(4);
    form3_->ComboBox2->setCurrentIndex(1);
    Form().TrackBar1->setValue(50);
    PlayARound();
    history_->WaitIdle();
    std::vector<HistoryRound> rounds = history_->AllRounds();
    QCOMPARE(rounds.size(), std::size_t{1});
    const RoundResult& result = form3_->Results().back();
    QCOMPARE(rounds[0].source, std::string("Koch 第 4 课"));
    QCOMPARE(rounds[0].lesson, 4);
    QVERIFY(rounds[0].sent == result.sent);
    QCOMPARE(rounds[0].score.sent, result.score.sent);
    QCOMPARE(rounds[0].speedField, std::string("40"));
    QCOMPARE(rounds[0].frequencyField, Form().Edit1->text().toStdString());
    QCOMPARE(rounds[0].volume, 50);
    QCOMPARE(rounds[0].device, std::string("soundcard"));
    QVERIFY(rounds[0].keyedUs > 0);

    // The program closed and started again: the window at the same lesson and length.
    form3_.reset();
    history_ = std::make_unique<HistoryStore>(HistoryContext{HistoryDirectory()});
    form3_ = std::make_unique<TForm3>(window_->session, *history_);
    QCOMPARE(form3_->SpinEdit1->value(), 1);  // read when the window is first opened
    Open();
    QCOMPARE(form3_->SpinEdit1->value(), 4);
    QCOMPARE(form3_->ComboBox2->currentIndex(), 1);
    QVERIFY(form3_->Source() == CopySource::Koch);
    QCOMPARE(history_->AllRounds().size(), std::size_t{1});

    // The last round's settings go back to the main window on request, and only then.
    testing::Retype(Form().Edit2, QStringLiteral("25"));
    Form().TrackBar1->setValue(20);
    Form().RadioButton2->setChecked(true);
    QCOMPARE(Form().Edit3->text(), QStringLiteral("25"));
    Click(form3_->Button7);
    QCOMPARE(Form().Edit2->text(), QStringLiteral("40"));
    QCOMPARE(Form().Edit3->text(), QStringLiteral("40"));
    QCOMPARE(Form().TrackBar1->value(), 50);
    QVERIFY(Form().RadioButton1->isChecked());
    QVERIFY(boxes_.empty());
}

void CopyWindowTest::anItemRoundsSpeedFollowsEachCopy() {
    Open();
    form3_->ComboBox1->setCurrentIndex(SourceIndex(CopySource::Callsigns));
    form3_->SpinEdit2->setValue(30);
    form3_->SpinEdit3->setValue(41);
    QVERIFY(!form3_->SpinEdit1->isEnabled());
    Click(form3_->Button1);
    QVERIFY(form3_->ItemRoundUnderWay());
    QVERIFY(form3_->Round().Playing());
    // The first item at the speed field's 40 wpm: copied right, the next at 41 (the highest).
    QString first, second;
    WaitForItem(first);
    QVERIFY(form3_->Button2->isEnabled());
    QVERIFY(!form3_->Button1->isEnabled());
    Copy(first.toUpper());
    QTRY_VERIFY_WITH_TIMEOUT(form3_->Round().Playing(), 3000);
    QVERIFY2(form3_->Edit1->text().contains(QStringLiteral("41 wpm")),
             qPrintable(form3_->Edit1->text()));
    WaitForItem(second);
    Copy(QStringLiteral("x"));
    // The third at 39 wpm: a miss slows down by two steps. Stopped while it is keyed, it is not
    // scored, and the round ends.
    QTRY_VERIFY_WITH_TIMEOUT(form3_->Round().Playing(), 3000);
    QVERIFY2(form3_->Edit1->text().contains(QStringLiteral("39 wpm")),
             qPrintable(form3_->Edit1->text()));
    Click(form3_->Button2);
    QTRY_VERIFY_WITH_TIMEOUT(!form3_->ItemRoundUnderWay(), 3000);
    QCOMPARE(form3_->Results().size(), std::size_t{1});
    const RoundResult& result = form3_->Results().back();
    QCOMPARE(QString::fromStdU32String(result.sent),
             first + QLatin1Char(' ') + second + QLatin1Char(' '));
    QCOMPARE(result.score.sent, static_cast<int>(first.size() + second.size()));
    QVERIFY2(form3_->Memo2->toPlainText().contains(first + QStringLiteral(" ✓ 40")),
             qPrintable(form3_->Memo2->toPlainText()));
    history_->WaitIdle();
    const std::vector<HistoryRound> rounds = history_->AllRounds();
    QCOMPARE(rounds.size(), std::size_t{1});
    QCOMPARE(rounds[0].lesson, 0);
    const std::vector<ItemResult> curve = {{first.toStdU32String(), true, 40},
                                           {second.toStdU32String(), false, 41}};
    QVERIFY(rounds[0].items == curve);
    // The progress window shows the curve.
    Click(form3_->Button6);
    QVERIFY(form3_->ProgressWindow() && form3_->ProgressWindow()->isVisible());
    QVERIFY(form3_->ProgressWindow()->Series().lastItems == curve);
    form3_->ProgressWindow()->close();
    QVERIFY(boxes_.empty());
}

void CopyWindowTest::theHistoryIsErasedOnlyWhenConfirmedAndKeepsNothingOnRequest() {
    Open();
    PlayARound();
    answer_ = QMessageBox::No;
    Click(form3_->Button8);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(history_->AllRounds().size(), std::size_t{1});
    answer_ = QMessageBox::Yes;
    Click(form3_->Button8);
    QCOMPARE(history_->AllRounds().size(), std::size_t{0});
    // Kept nothing: the round is in this run's list, the file has none of it.
    Click(form3_->CheckBox1);
    QVERIFY(history_->KeepsNothing());
    PlayARound();
    QCOMPARE(form3_->Results().size(), std::size_t{2});
    form3_.reset();
    history_ = std::make_unique<HistoryStore>(HistoryContext{HistoryDirectory()});
    QCOMPARE(history_->AllRounds().size(), std::size_t{0});
    // The whole history as CSV: a header and a line a round.
    form3_ = std::make_unique<TForm3>(window_->session, *history_);
    Open();
    PlayARound();
    const QString name = dir_->filePath(QStringLiteral("history.csv"));
    form3_->SetHistoryFileChooser([&name](QWidget*) { return name; });
    Click(form3_->Button9);
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);  // the header, the round, and the empty piece after the last end
    QVERIFY(lines[0].contains("started_utc,source,lesson"));
}

void CopyWindowTest::aHistoryThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn() {
    // The history's folder cannot be made: a file stands where it would be.
    form3_.reset();
    history_.reset();
    const QString blocked = dir_->filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    history_ = std::make_unique<HistoryStore>(HistoryContext{blocked.toStdString() + "/keylark"});
    form3_ = std::make_unique<TForm3>(window_->session, *history_);
    Open();
    PlayARound();
    QTRY_COMPARE(boxes_.size(), std::size_t{1});
    QVERIFY2(boxes_[0].contains(QString::fromUtf8("只保存在内存中")), qPrintable(boxes_[0]));
    PlayARound();
    QTest::qWait(200);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(history_->AllRounds().size(), std::size_t{2});
    QCOMPARE(form3_->Results().size(), std::size_t{2});
}

KEYLARK_GUI_TEST_MAIN(CopyWindowTest)
#include "copy_window_test.moc"
