// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sound/sidetone.h"
#include "training/history_store.h"
#include "training/iambic_keyer.h"
#include "training/morse_decoder.h"
#include "training/send_result.h"
#include "ui/keying_session.h"

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace keylark {

// The send practice window "发报练习": the learner keys with the keyboard or the mouse, as a
// straight key or iambic paddles (IambicKeyer), hears the sidetone at once on a low-latency
// stream of its own (Sidetone), and sees what was sent decoded as it is completed
// (MorseDecoder). A round sends a target (a Koch lesson's groups, abbreviations, Q codes,
// callsigns, or the main window's practice text); "完成" aligns and scores the sending against it
// as copy practice scores a copy, judges the timing and plots the lengths of the marks and
// spaces; the rounds are listed, and each one in which something was sent is kept in the
// program's history (the HistoryStore the copy window keeps its rounds in). Created hidden with the
// program; the "随机内容" menu's "发报练习" shows it. While it is open, it holds the sidetone's
// stream and the other keying windows do not start (the session's guard), and it does not open
// while one of them keys.
//
// Keys, while the window has the focus (they key and never press its buttons): the space bar
// and Up/Down a straight key, Left/Right the dot and dash paddles, and the left/right Ctrl keys
// the same (USB paddle adapters send them); in the keying area the middle mouse button is a
// straight key, left and right the paddles. The learner may add a key of their own for each.
// A key's auto-repeat is ignored.
class TForm4 : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(TForm4)

  public:
    using SidetoneFactory = std::function<std::unique_ptr<Sidetone>()>;
    // `history`: where the scored rounds are kept. `sidetone` makes the stream when the window
    // opens (the program's by default).
    TForm4(KeyingSession& session, HistoryStore& history, SidetoneFactory sidetone = {});
    ~TForm4() override;

    // Event handlers; each runs through the main window's dispatcher.
    void Send1Click();    // the main menu's "发报练习"
    void Button1Click();  // a new round: draw the target
    void Button2Click();  // "完成": score the round
    void ComboBox1Change();

    // A key or paddle of the window went down or up (from the keys, the mouse or a test).
    void Input(KeyInput input, bool down);
    // What the decoder has read since the round began (or the window opened).
    const std::vector<DecodedSymbol>& Sent() const { return sent_; }
    const std::vector<SendResult>& Results() const { return results_; }
    const IambicKeyer& Keyer() const { return keyer_; }
    Sidetone* SidetoneStream() { return sidetone_.get(); }

    // The controls, by their names.
    QGroupBox* GroupBox1;        // "内容"
    QLabel* Label1;              // "来源："
    QComboBox* ComboBox1;        // the source of the target
    QLabel* Label2;              // "课程："
    QSpinBox* SpinEdit1;         // the Koch lesson
    QLineEdit* Edit1;            // the target
    QGroupBox* GroupBox2;        // "电键"
    QLabel* Label3;              // "方式："
    QComboBox* ComboBox2;        // iambic B, iambic A
    QLabel* Label4;              // "速度 (wpm)："
    QSpinBox* SpinEdit2;         // the keyer's speed, where the decoder begins
    QLabel* Label5;              // "划点比："
    QDoubleSpinBox* SpinEdit3;   // the dash's length in dots
    QLabel* Label6;              // "权重："
    QSpinBox* SpinEdit4;         // the weight
    QLabel* Label7;              // "直键键："
    QKeySequenceEdit* KeyEdit1;  // the learner's straight key
    QLabel* Label8;              // "点键："
    QKeySequenceEdit* KeyEdit2;  // the learner's dot paddle
    QLabel* Label9;              // "划键："
    QKeySequenceEdit* KeyEdit3;  // the learner's dash paddle
    QGroupBox* GroupBox3;        // "控制"
    QPushButton* Button1;        // "开始"
    QPushButton* Button2;        // "完成"
    QLineEdit* Edit2;            // the speed read from the sending
    QFrame* Panel1;              // the keying area for the mouse
    QGroupBox* GroupBox4;        // "已发送"
    QPlainTextEdit* Memo1;       // the decoded text
    QGroupBox* GroupBox5;        // "结果"
    QLabel* Label10;             // "正确率："
    QLineEdit* Edit3;            // the accuracy
    QTextEdit* Memo2;            // the alignment and the timing
    QChartView* Chart1;          // the lengths of the marks and spaces
    QGroupBox* GroupBox6;        // "本次成绩"
    QListWidget* ListBox1;       // the rounds of this run
    QTimer* Timer1;              // the keyer's and the decoder's next due time

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildControls();
    void Handle(void (TForm4::*handler)());
    // The keyboard's or the mouse's input for the keyer; nothing for another key or button.
    std::optional<KeyInput> KeyFor(const QKeyEvent& key) const;
    // Runs the keyer and the decoder up to now and arms Timer1 for their next due time.
    void Pump();
    // Releases every input held (the focus went elsewhere: their releases will not come here).
    void ReleaseAll();
    void ApplyKeyerSettings();
    void NewDecoder();
    void ShowResult(const SendResult& result);
    // Opens the sidetone's stream (the window was shown), or gives it back.
    void OpenSidetone();
    void ReadTone();

    KeyingSession& session_;
    HistoryStore& history_;
    SidetoneFactory makeSidetone_;
    std::unique_ptr<Sidetone> sidetone_;
    IambicKeyer keyer_;
    std::unique_ptr<MorseDecoder> decoder_;
    std::vector<DecodedSymbol> sent_;
    std::u32string target_;
    bool roundOpen_ = false;
    // The round as the history keeps it, from its start: when it began, its source, lesson and
    // the keyer's speed.
    HistoryRound round_;
    std::vector<SendResult> results_;
    std::vector<bool> held_ = std::vector<bool>(3, false);  // by KeyInput
    bool placed_ = false;
    std::int64_t epochUs_ = 0;
};

}  // namespace keylark
