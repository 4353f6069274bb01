// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "training/copy_round.h"
#include "training/koch_lessons.h"
#include "training/round_results_csv.h"
#include "ui/keying_session.h"
#include "ui/qt_one_shot_timer.h"

namespace keylark {

// The copy practice window "抄收练习": a round keys groups (a Koch lesson, the main window's fill
// set or the characters of its generators) with the main window's settings through the keying
// session's engine and sound; the learner types what they hear into the copy field; at the end of
// the round the sent and the copied text are shown aligned, with the score. The rounds of this run
// are listed and can be saved as CSV. Created hidden with the program; the "随机内容" menu's
// "抄收练习" shows it. A round and the main window's playback exclude each other (the session's
// start guard). A main window of its own, so that a screen reader meets it as a window.
//
// A round is scored when the learner is done with the copy, not when its keying ends: after the
// last character is heard (or the round is stopped) the window waits for the copy, and says so,
// until Enter in the copy field, the "完成" button, or a grace time (CopyGraceMs) that every
// change of the copy starts again. Closing the window or the program with rounds not saved asks
// whether to save them.
class TForm3 : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(TForm3)

  public:
    explicit TForm3(KeyingSession& session);
    ~TForm3() override;

    // Event handlers; each runs through the session's dispatcher.
    void Copy1Click();    // the main menu's "抄收练习"
    void Button1Click();  // start a round (a keying step)
    void Button2Click();  // stop the round
    void Button3Click();  // the next Koch lesson
    void Button4Click();  // save the results as CSV
    void Button5Click();  // "完成": the copy is done
    void Timer5Timer();   // the grace for the copy is over
    void ComboBox1Change();
    void SpinEdit1Change();

    const CopyRound& Round() const { return *round_; }
    // Whether a round's keying is over and its copy is waited for.
    bool WaitingForCopy() const { return waiting_; }
    const std::vector<RoundResult>& Results() const { return results_; }

    // Asks where to save the results; an empty name cancels. A save dialog by default.
    using FileNameChooser = std::function<QString(QWidget* parent)>;
    void SetFileNameChooser(FileNameChooser chooser) { chooseFile_ = std::move(chooser); }

    // The controls, by their names.
    QGroupBox* GroupBox1;    // "内容"
    QLabel* Label1;          // "来源 :"
    QComboBox* ComboBox1;    // the source of the groups
    QLabel* Label2;          // "课程 :"
    QSpinBox* SpinEdit1;     // the Koch lesson
    QLabel* Label3;          // "时长 :"
    QComboBox* ComboBox2;    // the round's length: 1, 2 or 5 minutes
    QLabel* Label4;          // the characters of the round
    QGroupBox* GroupBox2;    // "控制"
    QPushButton* Button1;    // "开始"
    QPushButton* Button2;    // "停止"
    QPushButton* Button3;    // "下一课"
    QPushButton* Button4;    // "保存结果"
    QLineEdit* Edit1;        // the progress, then that the copy is waited for
    QGroupBox* GroupBox3;    // "抄收"
    QPlainTextEdit* Memo1;   // the copy
    QPushButton* Button5;    // "完成"
    QGroupBox* GroupBox4;    // "结果"
    QLabel* Label5;          // "正确率 :"
    QLineEdit* Edit2;        // the accuracy
    QTextEdit* Memo2;        // the alignment and the score
    QGroupBox* GroupBox5;    // "本次成绩"
    QListWidget* ListBox1;   // the rounds of this run
    QtOneShotTimer* Timer1;  // the round's step timer
    QtOneShotTimer* Timer2;  // the end of the round
    QtOneShotTimer* Timer3;
    QtOneShotTimer* Timer4;
    QTimer* Timer5;  // the grace for the copy
    QTimer* Timer6;  // the grace's count-down, once a second

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildControls();
    void Handle(void (TForm3::*handler)());
    void Step(void (TForm3::*handler)());
    RoundSource Source() const;
    QString SourceName() const;
    void ShowPlaying(bool playing);
    void ShowProgress(std::int32_t keyed, std::int64_t elapsedUs);
    void ShowWaiting();
    void RoundEnded(const CopyRound::Keyed& keyed);
    // Scores the round waited for and shows its result.
    void FinishCopy();
    // Saves the results where the user chooses; false when cancelled or failed.
    bool SaveResults();
    // Whether the rounds not saved may go (the window or the program closes): asks, and saves
    // when told to. A round waited for is scored first.
    bool MayLeaveRounds();

    KeyingSession& session_;
    std::unique_ptr<CopyRound> round_;
    std::unique_ptr<KeyingSession::Keying> keying_;
    std::vector<RoundResult> results_;
    RoundResult current_;
    std::size_t settled_ = 0;  // rounds saved, or that the user let go unsaved
    bool waiting_ = false;     // for the copy of current_
    bool closeAtEnd_ = false;  // the window closes once the stopped round's end is heard
    std::int64_t roundLengthUs_ = 0;
    RoundSource currentSource_ = RoundSource::Koch;
    int currentLesson_ = 1;
    bool placed_ = false;
    FileNameChooser chooseFile_;
};

// What a round's copy and score look like in the result box: the sent and the copied text
// column by column, substitutions in red, omissions in blue, insertions in green (HTML).
QString AlignmentHtml(const std::vector<AlignedChar>& alignment, const CopyScore& score,
                      bool nextLessonOffered);

}  // namespace keylark
