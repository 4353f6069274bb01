// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QCheckBox>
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
#include "training/copy_sources.h"
#include "training/history_store.h"
#include "training/item_round.h"
#include "training/koch_lessons.h"
#include "training/round_results_csv.h"
#include "training/unit5.h"
#include "ui/keying_session.h"
#include "ui/qt_one_shot_timer.h"

namespace keylark {

// The copy practice window "抄收练习": a round keys groups (a Koch lesson, the main window's fill
// set or the characters of its generators) with the main window's settings through the keying
// session's engine and sound; the learner types what they hear into the copy field; at the end of
// the round the sent and the copied text are shown aligned, with the score. The rounds of this run
// are listed and can be saved as CSV. Created hidden with the program; the "随机内容" menu's
// "抄收练习" shows it. A round and the main window's playback exclude each other. A main window of
// its own, so that a screen reader meets it as a window.
//
// A round is scored when the learner is done with the copy, not when its keying ends: after the
// last character is heard (or the round is stopped) the window waits for the copy, and says so,
// until Enter in the copy field, the "完成" button, or a grace time (CopyGraceMs) that every
// change of the copy starts again. Closing the window or the program with rounds not saved asks
// whether to save them.
//
// Every round scored is kept in the history (`history`, written by its own thread: the window
// never waits on the disk during a round); the window opens at the source, lesson, length and
// item speeds chosen last, shows the progress window, applies the last round's settings to the
// main window, erases the history (after asking), saves it whole as CSV, and can keep nothing
// (then no file is written). A source of whole items keys them one at a time: each item's copy
// (Enter, "完成" or the grace time) is scored before the next is keyed, at a speed that follows
// the score within the learner's bounds.
class TForm3 : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(TForm3)

  public:
    TForm3(KeyingSession& session, HistoryStore& history);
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
    void ComboBox2Change();
    void SpinEdit2Change();  // the item speeds' bounds
    void Button6Click();     // the progress window
    void Button7Click();     // the last round's settings to the main window
    void Button8Click();     // erase the history
    void Button9Click();     // save the history as CSV
    void CheckBox1Click();   // keep nothing

    const CopyRound& Round() const { return *round_; }
    // Whether a round's keying is over and its copy is waited for.
    bool WaitingForCopy() const { return waiting_; }
    const std::vector<RoundResult>& Results() const { return results_; }

    // Asks where to save the results; an empty name cancels. A save dialog by default.
    using FileNameChooser = std::function<QString(QWidget* parent)>;
    void SetFileNameChooser(FileNameChooser chooser) { chooseFile_ = std::move(chooser); }
    // Asks where to save the whole history; an empty name cancels.
    void SetHistoryFileChooser(FileNameChooser chooser) { chooseHistoryFile_ = std::move(chooser); }
    // Asks for the word file; an empty name cancels.
    void SetWordFileChooser(FileNameChooser chooser) { chooseWordFile_ = std::move(chooser); }
    CopySource Source() const;
    // The progress window, once it has been opened.
    TForm5* ProgressWindow() const { return form5_.get(); }
    // Whether a round of items is under way (keying an item or waiting for its copy).
    bool ItemRoundUnderWay() const { return itemRound_ != nullptr; }
    // Shows a problem of the history beside the window (the store tells of one only).
    void ShowHistoryProblem(const UiText& message);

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
    QTimer* Timer5;         // the grace for the copy
    QTimer* Timer6;         // the grace's count-down, once a second
    QLabel* Label6;         // "单词速度："
    QSpinBox* SpinEdit2;    // the item speeds' lowest [wpm]
    QLabel* Label7;         // "至"
    QSpinBox* SpinEdit3;    // the item speeds' highest [wpm]
    QGroupBox* GroupBox6;   // "学习记录"
    QPushButton* Button6;   // "学习进度"
    QPushButton* Button7;   // "应用上轮设置"
    QPushButton* Button8;   // "清除记录…"
    QPushButton* Button9;   // "导出记录…"
    QCheckBox* CheckBox1;   // "不保存记录"
    QPushButton* Button10;  // "选择文件…": the word file

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildControls();
    void Handle(void (TForm3::*handler)());
    void Step(void (TForm3::*handler)());
    QString SourceName() const;
    void ShowPlaying(bool playing);
    void ShowProgress(std::int32_t keyed, std::int64_t elapsedUs);
    void ShowWaiting();
    void RoundEnded(const CopyRound::Keyed& keyed);
    // Scores the round waited for and shows its result.
    void FinishCopy();
    // Shows the scored round current_ and keeps it.
    void ShowResult(const std::vector<AlignedChar>& alignment,
                    const std::vector<ItemResult>& items);
    // Keys the item round's next item.
    void StartItem();
    // Scores the copy of the item waited for; keys the next one or ends the round.
    void FinishItem();
    // The choices remembered between runs, back in the controls.
    void Restore();
    void Remember(const char* key, const std::string& value);
    // Reads the word file `name` and says what it could not key.
    void LoadWordFile(const QString& name);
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
    CopySource currentSource_ = CopySource::Koch;
    int currentLesson_ = 1;
    HistoryStore& history_;
    std::unique_ptr<TForm5> form5_;
    std::int64_t startedMs_ = 0;    // when current_ began [ms since 1970-01-01 UTC]
    KeyingSettings startSettings_;  // the main window's settings current_ was keyed with
    std::unique_ptr<ItemRound> itemRound_;
    KeyedTiming itemTiming_;             // of the item waited for
    bool itemCut_ = false;               // the item waited for was stopped before its end
    bool itemsStopped_ = false;          // the round of items is to end after this item
    std::vector<std::u32string> words_;  // the word file's items
    QString wordFile_;
    bool restoring_ = true;  // until the remembered choices are back: nothing is remembered
    FileNameChooser chooseHistoryFile_;
    FileNameChooser chooseWordFile_;
    bool placed_ = false;
    FileNameChooser chooseFile_;
};

// What a round's copy and score look like in the result box: the sent and the copied text
// column by column, substitutions in red, omissions in blue, insertions in green (HTML).
QString AlignmentHtml(const std::vector<AlignedChar>& alignment, const CopyScore& score,
                      bool nextLessonOffered);

}  // namespace keylark
