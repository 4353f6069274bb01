// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/unit1.h"

#include <QCoreApplication>
#include <QStringList>

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <chrono>

#include <initializer_list>
#include "keying/field_rules.h"
#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "keying/version.h"
#include "keying/whole_number.h"
#include "ui/accessible_names.h"
#include "ui/close_request.h"
#include "ui/colours.h"
#include "ui/form_building.h"
#include "ui/memo_printout.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"

namespace keylark {

namespace {

constexpr int kClientWidth = 700;   // [px]
constexpr int kClientHeight = 502;  // [px], below the menu bar

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width) {
    return Place(new QCheckBox(caption, parent), name, left, top, width, 17);
}

}  // namespace

TForm1::TForm1(KeyingSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session), dispatcher_(session.Dispatcher()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("%1    %2").arg(kProductName, kVersion));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(WindowFont(12));

    BuildControls();
    BuildMenu();
    SetTabOrder();
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    panel_ = std::make_unique<FormKeyingPanel>(
        FormKeyingPanel::Controls{Edit1,
                                  Edit2,
                                  Edit3,
                                  {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5},
                                  RadioButton1,
                                  RadioButton2,
                                  Panel1,
                                  Panel2,
                                  Edit5,
                                  Edit6,
                                  Button1},
        [this](QWidget* widget) { PaintDisplay(widget); });
    heardCues_.setSingleShot(true);
    heardCues_.setTimerType(Qt::PreciseTimer);
    connect(&heardCues_, &QTimer::timeout, this, &TForm1::RunHeardCues);
    SoundOutput& audio = session_.Audio();
    Timer1 = new QtOneShotTimer(
        QStringLiteral("Timer1"), audio, dispatcher_, [this] { Timer1Timer(); }, 30, this);
    Timer2 = new QtOneShotTimer(
        QStringLiteral("Timer2"), audio, dispatcher_, [this] { Timer2Timer(); }, 30, this);
    Timer3 = new QtOneShotTimer(
        QStringLiteral("Timer3"), audio, dispatcher_, [this] { Timer3Timer(); }, 60, this);
    Timer4 = new QtOneShotTimer(
        QStringLiteral("Timer4"), audio, dispatcher_, [this] { Timer4Timer(); }, 1000, this);
    toneWindow_ = std::make_unique<FormToneWindow>(this, Edit8, audio);
    session_.AttachMainWindow(*this, *panel_, *toneWindow_);
    heardMemo_ = std::make_unique<HeardTextBox>(*Memo1, audio, dispatcher_.Rules());
    receivedPainter_ = std::make_unique<FramePainter>(std::vector<QWidget*>{Memo1, Edit5});
    keying_ = session_.NewKeying(*panel_, [&](ElementOutput& output) {
        return SequencerPorts{*heardMemo_, session_.HeardKeyingPanel(),
                              *Timer1,     *Timer2,
                              *Timer3,     *Timer4,
                              output,      session_.Voice(),
                              audio,       session_};
    });
    sequencer_ = &keying_->sequencer;
    session_.AddKeyer(
        this, [this] { return KeyingUnderWay(); },
        Tr("TForm1", "主窗口正在播放，不能开始抄收练习"));
    export_ = new AudioExport(
        this, [this](const std::function<void()>& handler) { dispatcher_.RunHandler(handler); });
    export_->onFinished = [this] { ExportAudio1->setEnabled(true); };
    // Input acts on the ear's time line. A step places its whole character on the time line
    // and returns at once, so the window answers at once; until the step's sound begins to be
    // heard, input that comes withdraws it and is handled first (keying/step_rules.h).
    dispatcher_.Rules().SetHeardLine(&audio);
    dispatcher_.Rules().AddState(*sequencer_);
    dispatcher_.SetAfterStep([this] {
        RunHeardCues();
        TellSoundFailure();
    });
    audio.SetBlocking(false);

    Connect();
    new CloseRequests(*this);  // a close request is never lost behind an open box
    NameAccessibleControls(*this);
    Handle(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    session_.RemoveKeyer(this);
    session_.Audio().SetBlocking(true);
    // The controls outlive the keying state and the dispatcher by a little (Qt deletes them
    // after this destructor): nothing they signal from now on reaches a handler.
    Memo1->SetChangeHandler({});
    Edit7->removeEventFilter(this);
    Edit8->removeEventFilter(this);
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    // The timers take themselves back from the step rules, which go with the dispatcher.
    for (QtOneShotTimer* timer : {Timer1, Timer2, Timer3, Timer4}) delete timer;
    dispatcher_.SetAfterStep({});
    dispatcher_.Rules().RemoveState(*sequencer_);
    keying_.reset();
    session_.DetachMainWindow();
}

void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    {
        QPalette p = client->palette();
        p.setColor(QPalette::Window, ToQColor(Colour::ButtonFace));
        client->setPalette(p);
    }
    setCentralWidget(client);

    Memo1 = new PracticeMemo(client);
    Memo1->setGeometry(10, 16, 680, 193);
    Memo1->setFont(WindowFont(13));

    GroupBox1 = Group(client, "GroupBox1", tr("控制"), 10, 220, 185, 263);
    Button1 = Button(GroupBox1, "Button1", tr("运行"), 10, 24);
    Button1->setEnabled(false);
    Panel1 = new Panel(QStringLiteral("Panel1"), GroupBox1);
    Panel1->setGeometry(10, 48, 75, 3);
    Panel1->SetColour(ToQColor(Colour::ButtonFace));
    Button4 = Button(GroupBox1, "Button4", tr("暂停"), 98, 24);
    Button9 = Button(GroupBox1, "Button9", tr("停止"), 10, 64);
    Button6 = Button(GroupBox1, "Button6", tr("清空"), 98, 64);
    CheckBox1 = Check(GroupBox1, "CheckBox1", tr("在运行时隐藏文本"), 10, 110, 146);
    CheckBox2 = Check(GroupBox1, "CheckBox2", tr("隐藏运行时的字符显示"), 10, 140, 170);
    CheckBox3 = Check(GroupBox1, "CheckBox3", tr("重复播放 "), 10, 170, 97);
    CheckBox4 = Check(GroupBox1, "CheckBox4", tr("滴声前播放语音"), 10, 200, 150);
    CheckBox5 = Check(GroupBox1, "CheckBox5", tr("滴声后播放语音 "), 10, 230, 150);

    GroupBox2 = Group(client, "GroupBox2", tr("状态"), 206, 220, 132, 166);
    Panel2 = new Panel(QStringLiteral("Panel2"), GroupBox2);
    Panel2->setGeometry(16, 16, 97, 41);
    Panel2->SetColour(ToQColor(Colour::Cream));
    Panel2->setFont(WindowFont(32));
    Edit5 = Field(GroupBox2, "Edit5", "", 16, 72, 97, 24);
    Edit5->setReadOnly(true);
    SetProgramColours(Edit5, ToQColor(Colour::Black), ToQColor(Colour::MoneyGreen));
    Edit6 = Field(GroupBox2, "Edit6", "", 16, 112, 97, 24);
    SetProgramColours(Edit6, ToQColor(Colour::Black), ToQColor(Colour::MoneyGreen));

    GroupBox3 = Group(client, "GroupBox3", tr("速度和音调"), 350, 220, 147, 166);
    Label1 = Caption(GroupBox3, "Label1", tr("声音频率(Hz) :"), 5, 24, 84, 13);
    Label2 = Caption(GroupBox3, "Label2", tr("速度  (wpm) :"), 5, 60, 78, 13);
    Label3 = Caption(GroupBox3, "Label3", tr("间隔时间 (wpm) :"), 5, 95, 96, 13);
    Edit1 = Field(GroupBox3, "Edit1", kStartFrequencyText, 90, 20, 34, 24, kFrequencyFieldChars);
    Edit2 = Field(GroupBox3, "Edit2", kStartSpeedText, 90, 55, 34, 24, kSpeedFieldChars);
    Edit3 = Field(GroupBox3, "Edit3", kStartSpacingText, 90, 90, 34, 24, kSpacingFieldChars);

    GroupBox4 = Group(client, "GroupBox4", tr("随机内容"), 505, 220, 108, 265);
    Button2 = Button(GroupBox4, "Button2", tr("a - z"), 16, 24);
    Button3 = Button(GroupBox4, "Button3", tr("1 - 9"), 16, 64);
    Button5 = Button(GroupBox4, "Button5", tr("a - z 和 1-9"), 16, 104, 80);
    Button7 = Button(GroupBox4, "Button7", tr("随机组合"), 16, 144);
    Label5 = Caption(GroupBox4, "Label5", tr("分段 :"), 16, 228, 36, 13);
    Edit7 = Field(GroupBox4, "Edit7", "5", 56, 224, 25, 21, 2);

    GroupBox5 = Group(client, "GroupBox5", tr("填充字符"), 344, 390, 153, 93);
    Edit4 = Field(GroupBox5, "Edit4", "", 10, 22, 132, 21);
    Button8 = Button(GroupBox5, "Button8", tr("填写"), 8, 56);
    Label4 = new QLabel(QStringLiteral("0"), GroupBox5);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(104, 64);
    Label4->adjustSize();

    GroupBox6 = Group(client, "GroupBox6", tr("设备"), 205, 390, 133, 93);
    RadioButton1 = Place(new QRadioButton(tr("声卡"), GroupBox6), "RadioButton1", 10, 24, 73, 17);
    RadioButton2 = Place(new QRadioButton(tr("扬声器"), GroupBox6), "RadioButton2", 3, 47, 80, 17);
    RadioButton1->setLayoutDirection(Qt::RightToLeft);
    RadioButton2->setLayoutDirection(Qt::RightToLeft);
    RadioButton1->setChecked(true);

    GroupBox7 = Group(client, "GroupBox7", tr("音量"), 621, 221, 68, 166);
    TrackBar1 = Place(new QSlider(Qt::Vertical, GroupBox7), "TrackBar1", 23, 20, 22, 141);
    TrackBar1->setRange(0, 127);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    // Position 0 at the top (the loudest), and the arrow keys move the thumb the way they point.
    TrackBar1->setInvertedAppearance(true);
    TrackBar1->setInvertedControls(true);
    TrackBar1->setTickPosition(QSlider::TicksRight);
    TrackBar1->setTickInterval(127);  // a tick at each end only
    TrackBar1->setValue(120);

    GroupBox8 = Group(client, "GroupBox8", tr("音质 "), 619, 393, 70, 93);
    Edit8 = Field(GroupBox8, "Edit8", kStartSampleRateText, 10, 50, 50, 21, kSampleRateFieldChars);
    // The hint reads the same in every language.
    Edit8->setToolTip(QStringLiteral("Sampling frequency 3000 to 99999"));

    for (QLabel* label : {Label1, Label2, Label3, Label5}) FitCaption(label);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9,
             CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, RadioButton1, RadioButton2}) {
        FitButtonCaption(b);
    }
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setNativeMenuBar(false);

    auto menu = [&](const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m->setFont(font());
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const QString& caption) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    help1 = menu("help1", tr("文件"));
    Print1 = item(help1, "Print1", tr("打印"));
    ExportAudio1 = item(help1, "ExportAudio1", tr("导出音频…"));
    R1 = menu("R1", tr("随机内容"));
    azwith1 = item(R1, "azwith1", tr("a-z 使用 aoa"));
    Mixofall1 = item(R1, "Mixofall1", tr("所有字符组合 + aoa"));
    R1->addSeparator();
    Copy1 = item(R1, "Copy1", tr("抄收练习"));
    Send1 = item(R1, "Send1", tr("发报练习"));
    // The network item is a command on the menu bar itself.
    ools1 = bar->addAction(tr("网络"));
    ools1->setObjectName(QStringLiteral("ools1"));
    Help2 = menu("Help2", tr("帮助"));
    AboutKeylark1 = item(Help2, "AboutKeylark1", tr("关于 %1").arg(kProductName));
}

void TForm1::SetTabOrder() {
    const QList<QWidget*> order = {Memo1,
                                   // "随机内容"
                                   Button2, Button3, Button7, Button5, Edit7,
                                   // "控制"
                                   Button1, Button4, Button6, CheckBox1, CheckBox3, CheckBox2,
                                   Panel1, Button9, CheckBox4, CheckBox5,
                                   // "状态"
                                   Panel2, Edit5, Edit6,
                                   // "速度和音调"
                                   Edit1, Edit2, Edit3,
                                   // "填充字符"
                                   Edit4, Button8,
                                   // "设备"
                                   RadioButton1, RadioButton2,
                                   // "音量"
                                   TrackBar1,
                                   // "音质 "
                                   Edit8};
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back for the chain to hold.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// For handlers that may key. Connect() uses it for Button1 alone; the other controls go through
// Handle().
void TForm1::Step(void (TForm1::*handler)()) {
    dispatcher_.Run([this, handler] { (this->*handler)(); });
}

void TForm1::Handle(void (TForm1::*handler)()) {
    dispatcher_.RunHandler([this, handler] { (this->*handler)(); });
    // What the handler changed on the displays may wait behind the displays of steps heard.
    if (!dispatcher_.InStep()) {
        RunHeardCues();
        TellSoundFailure();
    }
}

QString TForm1::SoundFailureText(const std::vector<OpenFailure>& tried) {
    QStringList lines;
    for (const OpenFailure& f : tried) {
        QString why;
        switch (f.why) {
            case OpenFailure::Why::NoServer:
                why = QCoreApplication::translate("TForm1", "没有声音服务器在运行");
                break;
            case OpenFailure::Why::Refused:
                why = QCoreApplication::translate("TForm1", "声音服务器拒绝了连接");
                break;
            case OpenFailure::Why::NoDevice:
                why = QCoreApplication::translate("TForm1", "没有这个声音设备");
                break;
            case OpenFailure::Why::Busy:
                why = QCoreApplication::translate("TForm1", "设备正被其他程序占用");
                break;
            case OpenFailure::Why::NoAccess:
                why = QCoreApplication::translate("TForm1", "没有使用权限");
                break;
            case OpenFailure::Why::NotSupported:
                why = QCoreApplication::translate("TForm1", "不支持所需的声音格式");
                break;
            case OpenFailure::Why::Other:
                why = QCoreApplication::translate("TForm1", "出错（%1）")
                          .arg(QString::fromStdString(f.detail));
                break;
        }
        const QString system = QString::fromStdString(f.system);
        const QString what = f.place.empty() ? system
                                             : QCoreApplication::translate("TForm1", "%1（%2）")
                                                   .arg(system, QString::fromStdString(f.place));
        lines << QCoreApplication::translate("TForm1", "%1：%2").arg(what, why);
    }
    return QCoreApplication::translate(
               "TForm1", "没有可用的声音输出，键出的电码听不到（显示照常进行）。已尝试：")
        .append(QLatin1Char('\n'))
        .append(lines.join(QLatin1Char('\n')));
}

void TForm1::TellSoundFailure() {
    const std::vector<OpenFailure> tried = session_.Audio().TakeFailure();
    if (tried.empty()) return;
    // Beside the window, not in a step: keying goes on at its pace while it is open.
    MessageBox::ShowBeside(this, QMessageBox::Warning, MessageBox::ApplicationTitle(),
                           SoundFailureText(tried));
}

void TForm1::Connect() {
    Memo1->SetChangeHandler([this] { Handle(&TForm1::Memo1Change); });
    connect(Button1, &QPushButton::clicked, this, [this] { Step(&TForm1::Button1Click); });
    connect(Button4, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button4Click); });
    connect(Button9, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button9Click); });
    connect(Button6, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button6Click); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { Handle(&TForm1::CheckBox2Click); });
    // textChanged also fires when the program sets the text, so Edit1Change() runs again for the
    // text it writes itself.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Handle(&TForm1::Edit1Change); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Handle(&TForm1::Edit2Change); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Handle(&TForm1::Edit4Change); });
    Edit7->installEventFilter(this);
    Edit8->installEventFilter(this);
    // Enter on a focused button clicks it, as Space does; no button is the window's default.
    for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { Handle(&TForm1::TrackBar1Change); });
    // Choosing one button of the pair toggles both. The test for checked lets only the newly
    // chosen one run its handler.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Handle(&TForm1::RadioButton1Click);
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) Handle(&TForm1::RadioButton2Click);
    });
    connect(AboutKeylark1, &QAction::triggered, this,
            [this] { Handle(&TForm1::AboutKeylark1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button2Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button3Click); });
    connect(Button5, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button5Click); });
    connect(Button7, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button7Click); });
    connect(Button8, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button8Click); });
    connect(azwith1, &QAction::triggered, this, [this] { Handle(&TForm1::azwith1Click); });
    connect(Mixofall1, &QAction::triggered, this, [this] { Handle(&TForm1::Mixofall1Click); });
    // Not a step: playback goes on while the print dialog is open.
    connect(Print1, &QAction::triggered, this, &TForm1::Print1Click);
    // Not a step either: the window goes on keying while the file dialog is open and while the
    // audio renders.
    connect(ExportAudio1, &QAction::triggered, this,
            [this] { Handle(&TForm1::ExportAudio1Click); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key press, so the button that was just clicked does not see the
    // Enter as well.
    if (event->type() == QEvent::KeyPress &&
        ClickedByEnter(watched, *static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (event->type() == QEvent::FocusOut && (watched == Edit7 || watched == Edit8)) {
        // Leaving the field for another control of the window; the window losing activation
        // (another window, a message box, a menu) is not leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Handle(watched == Edit7 ? &TForm1::Edit7Exit : &TForm1::Edit8Exit);
        }
    }
    // After the exit handler has run, the focus event still goes on to the field, which needs it
    // to update its own state.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centres on the first show only, so a window that is hidden and shown again stays where the
    // user moved it.
    if (centred_) return;
    centred_ = true;
    if (const QScreen* s = screen()) CentreOn(*this, s->availableGeometry());
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    // Nothing after the close is heard: what is not yet heard is withdrawn, the sound being
    // heard ends with a short fade, nothing is keyed from here on and no timer event that is
    // pending or held starts another step.
    sequencer_->FormClose();
    dispatcher_.Rules().Shutdown();
    export_->Cancel();
    session_.Audio().FadeOut();
    QMainWindow::closeEvent(event);
}

void TForm1::PaintDisplay(QWidget* widget) {
    // The displays change when the sound they go with is heard (HeardPanel). A cue run from
    // inside a step's blocking waits (a sound output that blocks) shows only by a repaint;
    // otherwise the event loop paints it (a generator that changes the text and the count
    // 2 400 times costs one paint).
    if (dispatcher_.InStep() || runningCues_) {
        // repaint() draws before it returns, whereas update() waits for the event loop and merges
        // repeated requests. A hidden widget needs neither, as it is painted when it is shown.
        if (widget->isVisible()) widget->repaint();
        return;
    }
    widget->update();
}

void TForm1::RunHeardCues() {
    // A display that changes with what is heard is painted there and then.
    runningCues_ = true;
    const std::int64_t nextUs = session_.Audio().RunDueCues();
    runningCues_ = false;
    if (nextUs < 0) {
        heardCues_.stop();
    } else {
        heardCues_.start(std::chrono::milliseconds((nextUs + 999) / 1000));
    }
}

// Running counts only together with an armed Timer1. An armed Timer3 or Timer4 is enough by
// itself, because their handlers start a playback.
bool TForm1::KeyingUnderWay() const {
    // Clicks come between steps: between two steps of a playback its step timer is armed.
    return (sequencer_->Running && Timer1->Enabled()) || Timer3->Enabled() || Timer4->Enabled();
}

void TForm1::GuardStart(QtOneShotTimer* own) {
    try {
        session_.GuardStart(this);
    } catch (...) {
        if (own) own->SetEnabled(false);
        throw;
    }
}

// The handlers.

void TForm1::FormCreate() {
    sequencer_->FormCreate();
    session_.Groups().GroupSize = 5;
    session_.Groups().FillLength = 0;  // Edit4 starts empty
    ElementOutputFormCreate(session_.Volume());
}

void TForm1::Button1Click() {
    GuardStart(nullptr);
    // A sound server that was missing may have come up since the last refused open.
    session_.Audio().RetryAfterFailure();
    sequencer_->Button1Click();
}
void TForm1::Button4Click() {
    sequencer_->Button4Click();
}
void TForm1::Button9Click() {
    sequencer_->Button9Click();
}
void TForm1::Button6Click() {
    sequencer_->Button6Click();
}
void TForm1::CheckBox2Click() {
    sequencer_->CheckBox2Click();
}
void TForm1::Memo1Change() {
    sequencer_->Memo1Change();
}
void TForm1::Timer1Timer() {
    sequencer_->Timer1Timer();
}
void TForm1::Timer2Timer() {
    sequencer_->Timer2Timer();
}
void TForm1::Timer3Timer() {
    GuardStart(Timer3);
    session_.Audio().RetryAfterFailure();  // a repeat is a start of playback too
    sequencer_->Timer3Timer();
}
void TForm1::Timer4Timer() {
    GuardStart(Timer4);
    session_.Audio().RetryAfterFailure();
    sequencer_->Timer4Timer();
}

KeyingSettings TForm1::CurrentKeyingSettings() const {
    using Field = KeyingPanel::Field;
    return {panel_->FieldText(Field::Edit1), panel_->FieldText(Field::Edit2),
            panel_->FieldText(Field::Edit3), TrackBar1->value(), panel_->SpeakerSelected()};
}

void TForm1::ApplyKeyingSettings(const KeyingSettings& settings) {
    if (KeyingUnderWay() || !Edit2->isEnabled()) {
        throw KeylarkError(Tr("TForm1", "正在播放，不能更改主窗口的设置"));
    }
    Edit1->setText(QString::fromStdString(settings.frequency));
    // The speed sets the spacing to itself first (Edit2Change), as typing it does.
    Edit2->setText(QString::fromStdString(settings.speed));
    Edit3->setText(QString::fromStdString(settings.spacing));
    if (settings.volume >= TrackBar1->minimum() && settings.volume <= TrackBar1->maximum()) {
        TrackBar1->setValue(settings.volume);
    }
    (settings.speaker ? RadioButton2 : RadioButton1)->setChecked(true);
}

void TForm1::Edit1Change() {
    const std::string text = Edit1->text().toStdString();
    const std::string ruled = FrequencyFieldRule(text);
    // setText() brings this handler in again through textChanged; the recursion ends once the rule
    // returns its input unchanged. Writing only on a difference also leaves the cursor where the
    // user is typing, since setText() moves it to the end.
    if (ruled != text) Edit1->setText(QString::fromStdString(ruled));
}

void TForm1::Edit2Change() {
    // One way only: each change of the speed replaces the spacing, even one the user typed, while
    // a change of the spacing leaves the speed alone.
    Edit3->setText(Edit2->text());
}

void TForm1::Edit4Change() {
    std::int32_t& fillLength = session_.Groups().FillLength;
    fillLength = Length8(Edit4->text().toStdU32String());
    Label4->setText(QString::number(fillLength));
    Label4->adjustSize();
}

void TForm1::Edit7Exit() {
    session_.Groups().GroupSize = StrToInt(Edit7->text().toStdString());
}

// The rule is applied on leaving the field because an entry passes through short values while it
// is typed: 4000 begins as 4, below the 3000 named in the tool tip.
void TForm1::Edit8Exit() {
    const std::string text = Edit8->text().toStdString();
    const std::string ruled = SampleRateFieldRule(text);
    if (ruled != text) Edit8->setText(QString::fromStdString(ruled));
}

void TForm1::TrackBar1Change() {
    keylark::TrackBar1Change(session_.Volume(), TrackBar1->value());
}

void TForm1::RadioButton1Click() {
    TrackBar1->setEnabled(true);
    TrackBar1->setVisible(true);
}

void TForm1::RadioButton2Click() {
    TrackBar1->setEnabled(false);
    // The slider keeps its value while hidden, so choosing RadioButton1 again brings back the same
    // position.
    TrackBar1->setVisible(false);
}

void TForm1::AboutKeylark1Click() {
    MessageBox::Show(this, QMessageBox::NoIcon, MessageBox::ApplicationTitle(),
                     tr("%1 %2 - 免费软件 - 开发者：Keylark 作者，翻译：简体中文译者 - 2011")
                         .arg(kProductName)
                         .arg(kVersionMajor),
                     MessageBox::Placement::ScreenCentre);
}

void TForm1::Generate(Generator generator) {
    EngineRandom random(ClockSeed());
    RunGenerator(generator, *Memo1, random, session_.Groups(), Edit4->text().toStdU32String());
}
void TForm1::Button2Click() {
    Generate(Generator::Button2);
}
void TForm1::Button3Click() {
    Generate(Generator::Button3);
}
void TForm1::Button5Click() {
    Generate(Generator::Button5);
}
void TForm1::Button7Click() {
    Generate(Generator::Button7);
}
void TForm1::Button8Click() {
    Generate(Generator::Button8);
}
void TForm1::azwith1Click() {
    Generate(Generator::azwith1);
}
void TForm1::Mixofall1Click() {
    Generate(Generator::Mixofall1);
}

void TForm1::Print1Click() {
    QPrinter printer(QPrinter::HighResolution);
    // The dialog runs before the dispatcher is involved; only the printing is a handler.
    // MemoPrintout is made inside that handler, so it takes the text as it is after the dialog
    // closes, not as it was when the menu item was chosen.
    if (!ChoosePrinter(printer, this)) return;
    // Not a keying step: playback goes on while the job prints; a failing printer shows in the
    // error box.
    dispatcher_.RunHandler([this, &printer] { PrintPracticeText(printer, MemoPrintout(*Memo1)); });
}

void TForm1::ExportAudio1Click() {
    // What the window would key at its next start from the beginning of the text.
    using Field = KeyingPanel::Field;
    using Option = KeyingPanel::Option;
    RenderSettings settings;
    settings.text = Memo1->Text();
    settings.frequency = panel_->FieldText(Field::Edit1);
    settings.speed = panel_->FieldText(Field::Edit2);
    settings.spacing = panel_->FieldText(Field::Edit3);
    settings.sampleRate = toneWindow_->SampleRateText();
    settings.amplitude = session_.Volume().Amplitude;
    settings.speaker = panel_->SpeakerSelected();
    settings.speakBefore = panel_->Checked(Option::CheckBox4);
    settings.speakAfter = panel_->Checked(Option::CheckBox5);
    ExportAudio1->setEnabled(false);
    try {
        export_->Start(std::move(settings));
    } catch (...) {
        ExportAudio1->setEnabled(true);
        throw;
    }
    if (!export_->Running()) ExportAudio1->setEnabled(true);
}

// What the other windows reach of this one.

QAction& TForm1::Entry(MenuEntry entry) {
    switch (entry) {
        case MenuEntry::CopyPractice:
            return *Copy1;
        case MenuEntry::SendPractice:
            return *Send1;
        case MenuEntry::Network:
            break;
    }
    return *ools1;
}

std::u32string TForm1::FillSet() const {
    return Edit4->text().toStdU32String();
}

void TForm1::ClearPracticeText() {
    Memo1->Clear();
}

void TForm1::AppendReceivedLines(const std::vector<std::string>& lines) {
    // The text box and the count field that each line writes are painted once a frame while
    // the message arrives (and the count is set once a turn, HoldCount).
    receivedPainter_->Changing();
    for (const std::string& line : lines) Memo1->AppendReceivedLine(line);
}

void TForm1::EndReceivedMessage(std::int32_t length) {
    Memo1->Truncate(length);
    receivedPainter_->Settle();
}

void TForm1::SetPracticeTextColour(Colour colour) {
    Memo1->SetFontColour(colour);
}

}  // namespace keylark
