// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "keying/heard_panel.h"
#include "keying/playback_sequencer.h"
#include "keying/sequencer_ports.h"
#include "practice/group_generators.h"
#include "sound/element_output.h"
#include "sound/sound_output.h"
#include "sound/tone_synthesis.h"
#include "ui/audio_export.h"
#include "ui/form_keying_panel.h"
#include "ui/frame_painter.h"
#include "ui/keying_session.h"
#include "ui/panel.h"
#include "ui/practice_memo.h"
#include "ui/qt_one_shot_timer.h"
#include "ui/step_dispatcher.h"
#include "ui/tone_window_port.h"

class QAction;
class QMenu;

namespace keylark {

// The main window: practice text, settings, run controls, status displays and the main menu.
// The handlers below are the window's reactions; each runs as one step through the session's
// dispatcher, which shows a failure in the error box.
class TForm1 : public QMainWindow, private MainWindowPort {
    Q_DECLARE_TR_FUNCTIONS(TForm1)

  public:
    // Attaches itself to `session` for as long as it exists.
    explicit TForm1(KeyingSession& session, QWidget* parent = nullptr);
    ~TForm1() override;

    PlaybackSequencer& Sequencer() { return *sequencer_; }
    // The message that says why nothing is heard, in the window's language.
    static QString SoundFailureText(const std::vector<OpenFailure>& tried);
    // Whether this window's playback is under way: started and not paused, stopped, halted or
    // finished, or about to start again (repeat, network auto play).
    bool KeyingUnderWay() const;

    // Event handlers.
    void FormCreate();
    void Button1Click();  // run
    void Button4Click();  // pause
    void Button9Click();  // stop
    void Button6Click();  // clear
    void CheckBox2Click();
    void Memo1Change();
    void Edit1Change();
    void Edit2Change();
    void Edit4Change();
    void Edit7Exit();
    void Edit8Exit();
    void TrackBar1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void AboutKeylark1Click();
    void Button2Click();  // the random groups
    void Button3Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();
    void azwith1Click();
    void Mixofall1Click();
    void Print1Click();
    void ExportAudio1Click();

    // The controls, by their names.
    PracticeMemo* Memo1;
    QGroupBox* GroupBox1;  // "控制"
    QGroupBox* GroupBox2;  // "状态"
    QGroupBox* GroupBox3;  // "速度和音调"
    QGroupBox* GroupBox4;  // "随机内容"
    QGroupBox* GroupBox5;  // "填充字符"
    QGroupBox* GroupBox6;  // "设备"
    QGroupBox* GroupBox7;  // "音量"
    QGroupBox* GroupBox8;  // "音质 "
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    Panel* Panel1;
    Panel* Panel2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;
    QLabel* Label1;  // "声音频率(Hz) :"
    QLabel* Label2;  // "速度  (wpm) :"
    QLabel* Label3;  // "间隔时间 (wpm) :"
    QLabel* Label4;  // length of the fill set
    QLabel* Label5;  // "分段 :"
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QSlider* TrackBar1;
    QMenu* help1;
    QMenu* R1;
    QMenu* Help2;
    QAction* Print1;
    QAction* ExportAudio1;  // "导出音频…"
    QAction* azwith1;
    QAction* Mixofall1;
    QAction* Copy1;  // "抄收练习": the copy practice window
    QAction* Send1;  // "发报练习": the send practice window
    QAction* ools1;
    QAction* AboutKeylark1;
    QtOneShotTimer* Timer1;
    QtOneShotTimer* Timer2;
    QtOneShotTimer* Timer3;
    QtOneShotTimer* Timer4;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // What the other windows reach of this one, through the session.
    QWidget& Window() override { return *this; }
    QAction& Entry(MenuEntry entry) override;
    std::u32string FillSet() const override;
    void SetCloseGuard(std::function<bool()> guard) override { closeGuard_ = std::move(guard); }
    const Text8& PracticeText() const override { return Memo1->View(); }
    void ClearPracticeText() override;
    void AppendReceivedLines(const std::vector<std::string>& lines) override;
    void EndReceivedMessage(std::int32_t length) override;
    void SetPracticeTextColour(Colour colour) override;
    void HoldCount() override { panel_->HoldCount(); }
    void ReleaseCount() override { panel_->ReleaseCount(); }
    KeyingSettings CurrentKeyingSettings() const override;
    void ApplyKeyingSettings(const KeyingSettings& settings) override;

    void BuildControls();
    void BuildMenu();
    void SetTabOrder();
    void Connect();
    // Runs a handler that may key as a step of the window.
    void Step(void (TForm1::*handler)());
    // Runs any other handler: its failure is shown, but it holds no timer event.
    void Handle(void (TForm1::*handler)());
    // The sound output found no sound system and has not said so yet: a message beside the
    // window says what was tried and why it failed.
    void TellSoundFailure();
    // Paints a display of the keying engine that has changed.
    void PaintDisplay(QWidget* widget);
    // Runs the display cues that are due and waits for the next.
    void RunHeardCues();
    void Generate(Generator generator);

    KeyingSession& session_;
    StepDispatcher& dispatcher_;  // the session's
    std::unique_ptr<FormKeyingPanel> panel_;
    std::unique_ptr<FormToneWindow> toneWindow_;
    // The practice text's colour on the ear's time line (the displays: the session's heard
    // panel).
    std::unique_ptr<HeardTextBox> heardMemo_;
    // Paints the text box and the count at most once a frame while a message arrives.
    std::unique_ptr<FramePainter> receivedPainter_;
    // Refuses a start of this window's keying while another window keys; the start's own timer
    // is turned off first, so that it can be armed again.
    void GuardStart(QtOneShotTimer* own);

    std::unique_ptr<KeyingSession::Keying> keying_;
    std::function<bool()> closeGuard_;
    PlaybackSequencer* sequencer_ = nullptr;  // keying_->sequencer
    bool runningCues_ = false;
    QTimer heardCues_;
    AudioExport* export_ = nullptr;
    bool centred_ = false;
};

}  // namespace keylark
