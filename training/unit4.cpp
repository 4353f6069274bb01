// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/unit4.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QShowEvent>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>

#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "keying/whole_number.h"
#include "practice/group_generators.h"
#include "training/item_sources.h"
#include "training/koch_lessons.h"
#include "training/unit3.h"
#include "ui/colours.h"
#include "ui/form_building.h"

namespace keylark {
namespace {

// Turns key, paddle and mouse events into Morse, sounds and decodes it, and scores it in rounds.
// An event passes eventFilter and Input into keyer_; Pump then takes the keyer's edges to the
// sidetone and the decoder, collects the decoded symbols in sent_ and sets Timer1 for the next due
// time. Button1Click draws target_ and starts a fresh decoder, and Button2Click closes the round,
// judges sent_ and the decoder's marks and hands both to ShowResult. Keyer and decoder share one
// clock, microseconds since epochUs_. The decoder must exist before any input, because Pump uses
// it unchecked.
constexpr int kClientWidth = 560;   // [px]
constexpr int kClientHeight = 760;  // [px]
// A round's target: groups of five, or items.
constexpr int kTargetGroups = 5;
constexpr int kTargetItems = 5;
// X's keysym of the right Ctrl key, as Qt gives it (QKeyEvent::nativeVirtualKey); the left one's
// is 0xffe3.
constexpr quint32 kControlR = 0xffe4;

QString Q(std::u32string_view text) {
    return QString::fromStdString(ToUtf8(text));
}

// A group across the window.
QGroupBox* Band(QWidget* parent, const char* name, const QString& caption, int top, int height) {
    // The 20 pixels taken off are the 10-pixel margins left and right of the group.
    return Group(parent, name, caption, 10, top, kClientWidth - 20, height);
}

// A steady clock, so that setting the system time cannot stretch or shorten an element that is
// being keyed. Only differences between its values have a meaning.
std::int64_t SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Decimal(double v) {
    return QString::number(v, 'f', 2);
}

// One kind of length as the result shows it: "字符间隔 12 个：平均 3.40（标准 3，+13%），离散
// 0.21".
QString LengthLine(const QString& name, const LengthFigure& f) {
    // With no lengths of this kind there is no mean or spread to show, so the line only says that
    // there are none.
    if (f.count == 0) return TForm4::tr("%1：无").arg(name);
    // Chained arg() calls fill the lowest-numbered marker that is left, so they must stay in the
    // order of the numbers. The "+" in the format keeps the sign of a positive deviation: a mean
    // of 3.40 against 3 reads "+13".
    return TForm4::tr("%1 %2 个：平均 %3 单位（标准 %4，%5%），离散 %6")
        .arg(name)
        .arg(f.count)
        .arg(Decimal(f.mean))
        .arg(f.ideal)
        .arg(QString::asprintf("%+.0f", f.DeviationPercent()))
        .arg(Decimal(f.spread));
}

}  // namespace

TForm4::TForm4(KeyingSession& session, HistoryStore& history, SidetoneFactory sidetone)
    : QMainWindow(nullptr),
      session_(session),
      history_(history),
      makeSidetone_(std::move(sidetone)) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("发报练习"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing this window must not count as closing the program's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont(12));
    setFixedSize(kClientWidth, kClientHeight);
    // An empty factory stands for the default sidetone. From here on makeSidetone_ can be called,
    // so OpenSidetone does not test it.
    if (!makeSidetone_) {
        makeSidetone_ = [] { return std::make_unique<Sidetone>(DefaultSidetoneOptions()); };
    }
    // Comes before the connections, so the values set while building call no slot. One that ran
    // now would reach Pump's or a handler's state too early; the calls at the end of the
    // constructor apply the starting values instead.
    BuildControls();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once for each arming: every Pump works out the next due time anew and starts or stops
    // the timer.
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    // The zero of the keyer's and the decoder's time. It must not change afterwards, or times
    // already handed to them would no longer compare with new ones.
    epochUs_ = SteadyUs();

    // The other keying windows do not start while this one holds the sidetone's stream.
    session_.AddKeyer(
        this, [this] { return isVisible(); }, Tr("TForm4", "发报练习窗口已打开，不能开始播放"));

    connect(&session_.MainWindow().Entry(MainWindowPort::MenuEntry::SendPractice),
            &QAction::triggered, this, [this] { Handle(&TForm4::Send1Click); });
    connect(Button1, &QPushButton::clicked, this, [this] { Handle(&TForm4::Button1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { Handle(&TForm4::Button2Click); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { Handle(&TForm4::ComboBox1Change); });
    connect(Timer1, &QTimer::timeout, this, [this] { Pump(); });
    for (QSpinBox* s : {SpinEdit2, SpinEdit4}) {
        connect(s, &QSpinBox::valueChanged, this, [this] { ApplyKeyerSettings(); });
    }
    connect(SpinEdit3, &QDoubleSpinBox::valueChanged, this, [this] { ApplyKeyerSettings(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ApplyKeyerSettings(); });
    // The filter sits on each control, because a key event goes first to the widget that has the
    // focus, which could use it up. Only widgets that exist now are covered, so a control added
    // later needs the filter too.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);
    // These three calls bring the keyer, the decoder and the lesson field in line with the
    // controls' starting values. The decoder starts with an empty target_, so keying already works
    // before the first round.
    ApplyKeyerSettings();
    NewDecoder();
    ComboBox1Change();
    Button2->setEnabled(false);
}

// The child widgets are destroyed by the base class, after this class's members are gone. Cutting
// their connections first keeps a late signal from running a lambda that uses those members. The
// keyer entry and the menu action live outside this window and hold lambdas with its pointer, so
// they are detached as well.
TForm4::~TForm4() {
    session_.RemoveKeyer(this);
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    session_.MainWindow().Entry(MainWindowPort::MenuEntry::SendPractice).disconnect(this);
    sidetone_.reset();
}

void TForm4::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    // The width inside a band: 560 less 20 for the band's own margins and 20 for the margins
    // within it gives 520.
    const int inner = kClientWidth - 40;

    GroupBox1 = Band(client, "GroupBox1", tr("内容"), 8, 86);
    Label1 = Caption(GroupBox1, "Label1", tr("来源："), 10, 28, 40);
    ComboBox1 = Place(new QComboBox(GroupBox1), "ComboBox1", 52, 22, 150, 24);
    // The order is a contract: ComboBox1Change and Button1Click choose by index, with 0 the Koch
    // lesson and 4 the main window's text. A new source changes both.
    for (const QString& item :
         {tr("Koch 课程"), tr("常用缩语"), tr("Q 简语"), tr("呼号"), tr("主窗口的练习文本")}) {
        ComboBox1->addItem(item);
    }
    Label2 = Caption(GroupBox1, "Label2", tr("课程："), 216, 28, 40);
    SpinEdit1 = Place(new QSpinBox(GroupBox1), "SpinEdit1", 258, 22, 56, 24);
    SpinEdit1->setRange(1, kKochLessons);
    Edit1 = Display(GroupBox1, "Edit1", tr("目标"), 10, 54, inner);
    NameByCaption(ComboBox1, Label1);
    NameByCaption(SpinEdit1, Label2);

    GroupBox2 = Band(client, "GroupBox2", tr("电键"), 100, 90);
    Label3 = Caption(GroupBox2, "Label3", tr("方式："), 10, 28, 40);
    ComboBox2 = Place(new QComboBox(GroupBox2), "ComboBox2", 52, 22, 90, 24);
    // Index 0 is mode B and index 1 is mode A; ApplyKeyerSettings relies on this order.
    ComboBox2->addItem(tr("自动键 B"));
    ComboBox2->addItem(tr("自动键 A"));
    Label4 = Caption(GroupBox2, "Label4", tr("速度 (wpm)："), 152, 28, 80);
    SpinEdit2 = Place(new QSpinBox(GroupBox2), "SpinEdit2", 236, 22, 56, 24);
    SpinEdit2->setRange(5, 60);
    Label5 = Caption(GroupBox2, "Label5", tr("划点比："), 302, 28, 56);
    SpinEdit3 = Place(new QDoubleSpinBox(GroupBox2), "SpinEdit3", 360, 22, 62, 24);
    SpinEdit3->setRange(2, 5);
    SpinEdit3->setSingleStep(0.1);
    SpinEdit3->setDecimals(1);
    SpinEdit3->setValue(3);
    Label6 = Caption(GroupBox2, "Label6", tr("权重："), 430, 28, 40);
    SpinEdit4 = Place(new QSpinBox(GroupBox2), "SpinEdit4", 470, 22, 50, 24);
    SpinEdit4->setRange(25, 75);
    SpinEdit4->setValue(50);
    Label7 = Caption(GroupBox2, "Label7", tr("直键键："), 10, 62, 56);
    KeyEdit1 = Place(new QKeySequenceEdit(GroupBox2), "KeyEdit1", 68, 56, 96, 24);
    Label8 = Caption(GroupBox2, "Label8", tr("点键："), 180, 62, 40);
    KeyEdit2 = Place(new QKeySequenceEdit(GroupBox2), "KeyEdit2", 222, 56, 96, 24);
    Label9 = Caption(GroupBox2, "Label9", tr("划键："), 334, 62, 40);
    KeyEdit3 = Place(new QKeySequenceEdit(GroupBox2), "KeyEdit3", 376, 56, 96, 24);
    for (QLabel* l : {Label3, Label4, Label5, Label6, Label7, Label8, Label9}) FitCaption(l);
    NameByCaption(ComboBox2, Label3);
    NameByCaption(SpinEdit2, Label4);
    NameByCaption(SpinEdit3, Label5);
    NameByCaption(SpinEdit4, Label6);
    NameByCaption(KeyEdit1, Label7);
    NameByCaption(KeyEdit2, Label8);
    NameByCaption(KeyEdit3, Label9);
    // The main window's speed, where the learner starts.
    try {
        // The spin box clamps the value to its range, so 80 in the main window becomes 60 here.
        // Text that is not a number throws and gives 20.
        SpinEdit2->setValue(StrToInt(session_.Panel().FieldText(KeyingPanel::Field::Edit2)));
    } catch (const std::exception&) {
        SpinEdit2->setValue(20);
    }

    GroupBox3 = Band(client, "GroupBox3", tr("控制"), 196, 100);
    Button1 = Button(GroupBox3, "Button1", tr("开始"), 10, 22);
    Button2 = Button(GroupBox3, "Button2", tr("完成"), 92, 22);
    for (QPushButton* b : {Button1, Button2}) b->setAccessibleName(b->text());
    Edit2 = Display(GroupBox3, "Edit2", tr("发送速度"), 176, 22, inner - 166);
    Panel1 = Place(new QFrame(GroupBox3), "Panel1", 10, 54, inner, 38);
    Panel1->setFrameShape(QFrame::StyledPanel);
    // Without this policy a right click could be taken as a request for a context menu; here it
    // has to arrive as the dash paddle's press.
    Panel1->setContextMenuPolicy(Qt::PreventContextMenu);
    Panel1->setAccessibleName(tr("电键区"));
    auto* hint = Place(new QLabel(tr("电键区：鼠标中键为直键，左键为点，右键为划"), Panel1),
                       "Label11", 8, 10, inner - 16, 18);
    // The label lies over the keying area. Letting the mouse through makes Panel1 the receiver,
    // which is the only widget whose mouse events eventFilter keys from.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    GroupBox4 = Band(client, "GroupBox4", tr("已发送"), 302, 70);
    Memo1 = Place(new QPlainTextEdit(GroupBox4), "Memo1", 10, 20, inner, 42);
    Memo1->setReadOnly(true);
    Memo1->setFont(WindowFont(16));
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(GroupBox4->title());

    GroupBox5 = Band(client, "GroupBox5", tr("结果"), 378, 290);
    Label10 = Caption(GroupBox5, "Label10", tr("正确率："), 10, 26, 56);
    FitCaption(Label10);
    Edit3 = Display(GroupBox5, "Edit3", tr("正确率"), 68, 20, 90);
    Label10->setBuddy(Edit3);
    Memo2 = Place(new QTextEdit(GroupBox5), "Memo2", 10, 50, inner, 100);
    Memo2->setReadOnly(true);
    SetProgramColours(Memo2, ToQColor(Colour::Black), ProgramTextBackground());
    Memo2->setTabChangesFocus(true);
    Memo2->setAccessibleName(GroupBox5->title());
    Chart1 = Place(new QChartView(GroupBox5), "Chart1", 10, 154, inner, 128);
    Chart1->setAccessibleName(tr("点、划和间隔的长度"));
    Chart1->chart()->legend()->setAlignment(Qt::AlignRight);
    Chart1->chart()->setMargins(QMargins(2, 2, 2, 2));

    GroupBox6 = Band(client, "GroupBox6", tr("本次成绩"), 674, 80);
    ListBox1 = Place(new QListWidget(GroupBox6), "ListBox1", 10, 20, inner, 52);
    ListBox1->setAccessibleName(GroupBox6->title());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{Button1, Button2}) {
        FitButtonCaption(b);
    }

    // Tab visits the controls of a round and its results first and the keyer's settings last,
    // which differs from the order on the screen.
    setTabOrder(ComboBox1, SpinEdit1);
    setTabOrder(SpinEdit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo1);
    setTabOrder(Memo1, Edit3);
    setTabOrder(Edit3, Memo2);
    setTabOrder(Memo2, ListBox1);
    setTabOrder(ListBox1, ComboBox2);
    setTabOrder(ComboBox2, SpinEdit2);
    setTabOrder(SpinEdit2, SpinEdit3);
    setTabOrder(SpinEdit3, SpinEdit4);
    setTabOrder(SpinEdit4, KeyEdit1);
    setTabOrder(KeyEdit1, KeyEdit2);
    setTabOrder(KeyEdit2, KeyEdit3);
}

// The buttons, the source list and the menu entry run their handlers through the session's
// dispatcher. Timer1 and the keyer's settings call their methods directly.
void TForm4::Handle(void (TForm4::*handler)()) {
    session_.Dispatcher().RunHandler([this, handler] { (this->*handler)(); });
}

// The learner's own keys are looked up before the built-in ones and so override them: with Space
// in KeyEdit2, Space is the dot paddle and no longer the straight key. If two fields hold the same
// key, the first one tested wins. Only the first key of a sequence counts, and its modifiers are
// ignored.
std::optional<KeyInput> TForm4::KeyFor(const QKeyEvent& key) const {
    const auto learners = [&](QKeySequenceEdit* edit) {
        const QKeySequence seq = edit->keySequence();
        return !seq.isEmpty() && seq[0].key() == key.key();
    };
    if (learners(KeyEdit1)) return KeyInput::Straight;
    if (learners(KeyEdit2)) return KeyInput::DotPaddle;
    if (learners(KeyEdit3)) return KeyInput::DashPaddle;
    switch (key.key()) {
        case Qt::Key_Space:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return KeyInput::Straight;
        case Qt::Key_Left:
            return KeyInput::DotPaddle;
        case Qt::Key_Right:
            return KeyInput::DashPaddle;
        case Qt::Key_Control:
            // The right Ctrl key is the dash paddle; the left one, or one whose side is not
            // known, the dot paddle.
            return key.nativeVirtualKey() == kControlR ? KeyInput::DashPaddle : KeyInput::DotPaddle;
        default:
            return std::nullopt;
    }
}

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
        auto* edit = qobject_cast<QKeySequenceEdit*>(watched);
        // A key sequence field contains a line edit that can be the widget receiving the event, so
        // the parent is tested as well.
        if (edit == nullptr && watched->parent() != nullptr) {
            edit = qobject_cast<QKeySequenceEdit*>(watched->parent());
        }
        // A key field takes the key the learner chooses.
        if (edit != nullptr) return QMainWindow::eventFilter(watched, event);
        // Each of the three event types let in above is delivered as a QKeyEvent, which makes this
        // cast valid.
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<KeyInput> input = KeyFor(*key);
        if (!input) {
            if (type == QEvent::KeyPress && ClickedByEnter(watched, *key)) return true;
            return QMainWindow::eventFilter(watched, event);
        }
        if (type == QEvent::ShortcutOverride) {
            event->accept();  // the key is the keyer's, not a shortcut's
            return true;
        }
        // X repeats a held key as releases and presses: neither is an element.
        if (!key->isAutoRepeat()) Input(*input, type == QEvent::KeyPress);
        return true;
    }
    // Qt reports the second press of a quick pair as a double click instead of a press. Without
    // that type, every other dot of fast clicking would be lost.
    if (watched == Panel1 &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        std::optional<KeyInput> input;
        if (mouse->button() == Qt::MiddleButton) input = KeyInput::Straight;
        if (mouse->button() == Qt::LeftButton) input = KeyInput::DotPaddle;
        if (mouse->button() == Qt::RightButton) input = KeyInput::DashPaddle;
        if (input) Input(*input, type != QEvent::MouseButtonRelease);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm4::Input(KeyInput input, bool down) {
    const auto index = static_cast<std::size_t>(input);
    // Only a change of state goes on, so repeated presses, and releases with no press before them,
    // have no effect. The state belongs to the input and not to the physical key: with Space and
    // Up both down there is one straight key press, and the first of them to come up ends it.
    // KeyInput's values index held_, which has three entries.
    if (held_[index] == down) return;
    held_[index] = down;
    const std::int64_t now = SteadyUs() - epochUs_;
    if (down) {
        keyer_.Press(input, now);
    } else {
        keyer_.Release(input, now);
    }
    // Runs at once instead of waiting for Timer1, so that the tone follows the key without delay
    // and the timer is set for what this input made due.
    Pump();
}

// The keyer advances first and its edges go to the decoder before the decoder itself advances to
// now. The other way round, the decoder would have passed the moment of an edge it had not yet
// been given. An edge due at 60000 µs but handled at 63000 is still decoded at 60000; only its
// sound is late.
void TForm4::Pump() {
    const std::int64_t now = SteadyUs() - epochUs_;
    keyer_.AdvanceTo(now);
    for (const KeyEdge& edge : keyer_.TakeEdges()) {
        // The sidetone at once; the decoder at the edge's own time.
        if (sidetone_) edge.down ? sidetone_->KeyDown() : sidetone_->KeyUp();
        edge.down ? decoder_->KeyDown(edge.atUs) : decoder_->KeyUp(edge.atUs);
    }
    decoder_->AdvanceTo(now);
    const std::vector<DecodedSymbol> symbols = decoder_->TakeSymbols();
    if (!symbols.empty()) {
        QString text;
        for (const DecodedSymbol& s : symbols) text += QString::fromStdString(ShownText(s));
        sent_.insert(sent_.end(), symbols.begin(), symbols.end());
        // The learner may have clicked elsewhere in the text; new symbols belong at its end.
        Memo1->moveCursor(QTextCursor::End);
        Memo1->insertPlainText(text);
        // By the standard word of 50 dot lengths, one dot lasts 1200000 / wpm microseconds, so a
        // dot of 60000 µs shows as 20 wpm. The lower bound of 1 prevents a division by zero.
        Edit2->setText(tr("估计速度：%1 wpm")
                           .arg(std::lround(1'200'000.0 / std::max(1.0, decoder_->DotUs()))));
    }
    std::int64_t next = -1;
    // Takes the earlier of the two due times. A negative one means that nothing is due, and if
    // both are negative the timer stops until the next input.
    for (std::int64_t due : {keyer_.NextDueUs(), decoder_->NextDueUs()}) {
        if (due >= 0 && (next < 0 || due < next)) next = due;
    }
    if (next < 0) {
        Timer1->stop();
    } else {
        // Rounded up to whole milliseconds, so that the timer is not set short of the due time:
        // 1500 µs gives 2 ms. A time already past gives 0, which fires as soon as the event loop
        // runs.
        Timer1->start(static_cast<int>(std::max<std::int64_t>(0, (next - now + 999) / 1000)));
    }
}

// Goes through Input, so held_ is cleared and the keyer, sidetone and decoder see an ordinary
// release. Inputs that are not held are left alone.
void TForm4::ReleaseAll() {
    for (KeyInput input : {KeyInput::Straight, KeyInput::DotPaddle, KeyInput::DashPaddle}) {
        if (held_[static_cast<std::size_t>(input)]) Input(input, false);
    }
}

// Runs on each change of a setting, also in the middle of a round. The decoder is not touched: it
// takes the speed only when NewDecoder makes it.
void TForm4::ApplyKeyerSettings() {
    keyer_.SetSettings({ComboBox2->currentIndex() == 1 ? KeyerMode::IambicA : KeyerMode::IambicB,
                        static_cast<double>(SpinEdit2->value()), SpinEdit3->value(),
                        static_cast<double>(SpinEdit4->value())});
}

// Reads target_, so a new target must be in place before the call. The symbols and the shown text
// are emptied together with the old decoder, which keeps all three about the same sending.
void TForm4::NewDecoder() {
    decoder_ = std::make_unique<MorseDecoder>(static_cast<double>(SpinEdit2->value()), target_);
    sent_.clear();
    Memo1->clear();
}

// Called when the stream opens and at the start of a round, so a tone or volume changed in the
// main window during a round is taken up with the next one.
void TForm4::ReadTone() {
    if (!sidetone_) return;
    // The main window's tone and volume; a frequency field that does not read keeps the last.
    try {
        sidetone_->SetTone(StrToInt(session_.Panel().FieldText(KeyingPanel::Field::Edit1)),
                           session_.Volume().Amplitude);
    } catch (const std::exception&) {
    }
}

void TForm4::OpenSidetone() {
    if (sidetone_) return;
    sidetone_ = makeSidetone_();
    ReadTone();
}

void TForm4::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, such as a restore after minimizing. The
    // stream was kept through that, so there is nothing to open.
    if (event->spontaneous()) return;
    OpenSidetone();
    // Centred over the main window the first time only; afterwards the window stays where the
    // learner left it.
    if (placed_) return;
    placed_ = true;
    CentreOn(*this, session_.MainWindow().Window().frameGeometry());
}

void TForm4::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Minimizing does not give the stream back; hiding or closing the window does.
    if (event->spontaneous()) return;
    // Before the stream goes, so that the key-up of a held key can still reach the sidetone.
    ReleaseAll();
    // The stream goes back: the other windows may key again.
    sidetone_.reset();
}

void TForm4::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A key held while the focus leaves the window would never be released here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseAll();
}

// The handlers.

void TForm4::Send1Click() {
    if (!isVisible()) {
        try {
            // Asked before show(), because showing opens the stream. When the guard refuses, the
            // window stays hidden, and its error is replaced by one that names this window. A
            // window already visible skips the guard and is only brought to the front.
            session_.GuardStart(this);
        } catch (const KeylarkError&) {
            throw KeylarkError(Tr("TForm4", "其他窗口正在播放，不能打开发报练习"));
        }
        show();
    }
    raise();
    activateWindow();
}

void TForm4::ComboBox1Change() {
    // The lesson number matters only to the first source, the Koch lessons.
    SpinEdit1->setEnabled(ComboBox1->currentIndex() == 0);
}

void TForm4::Button1Click() {
    EngineRandom random(ClockSeed());
    switch (ComboBox1->currentIndex()) {
        case 0:
            target_ = MakeCopyGroups(KochCharacters(SpinEdit1->value()), kTargetGroups, random);
            break;
        case 1:
            target_ = ItemsText(DrawItems(CwAbbreviations().items, kTargetItems, random));
            break;
        case 2:
            target_ = ItemsText(DrawItems(QCodes().items, kTargetItems, random));
            break;
        case 3: {
            std::vector<std::u32string> calls;
            for (int i = 0; i < kTargetItems; ++i) calls.push_back(MakeCallsign(random));
            target_ = ItemsText(calls);
            break;
        }
        default:
            target_ = NormalizeCopy(session_.MainWindow().PracticeText().Text());
            if (target_.empty()) {
                throw KeylarkError(Tr("TForm4", "主窗口的练习文本是空的"));
            }
            break;
    }
    // Gives the drawn targets the same normalized form as the practice text, so the decoder, the
    // display and the scoring all work from one form.
    target_ = NormalizeCopy(target_);
    // Must come before NewDecoder: the edges of this release then go to the old decoder, and
    // whatever it reads is cleared with it.
    ReleaseAll();
    NewDecoder();
    ReadTone();
    Edit1->setText(Q(target_));
    Edit3->clear();
    const bool koch = ComboBox1->currentIndex() == 0;
    // The source, lesson and speed are noted now, so changing the controls while sending does not
    // alter what the history keeps. Lesson 0 marks a source other than Koch.
    round_ = {};
    round_.startedMs = QDateTime::currentMSecsSinceEpoch();
    round_.source = (koch ? tr("Koch 第 %1 课").arg(SpinEdit1->value()) : ComboBox1->currentText())
                        .toStdString();
    round_.lesson = koch ? SpinEdit1->value() : 0;
    round_.speedField = std::to_string(SpinEdit2->value());
    roundOpen_ = true;
    Button2->setEnabled(true);
    // Takes the focus away from the controls. If it stayed in a key field, that field would take
    // the learner's keying as its new setting.
    setFocus();
}

void TForm4::Button2Click() {
    if (!roundOpen_) return;
    // The order matters: the release supplies the key-up of a mark still sounding, Finish then
    // ends the decoding, and only after that are the remaining symbols taken. Pump has already
    // moved the earlier ones to sent_, so these are added once.
    ReleaseAll();
    const std::int64_t now = SteadyUs() - epochUs_;
    decoder_->Finish(now);
    const std::vector<DecodedSymbol> last = decoder_->TakeSymbols();
    sent_.insert(sent_.end(), last.begin(), last.end());
    for (const DecodedSymbol& s : last)
        Memo1->insertPlainText(QString::fromStdString(ShownText(s)));
    const SendResult result = JudgeSending(target_, sent_, decoder_->Marks());
    results_.push_back(result);
    // Kept: the store's writer thread writes it, this window goes on.
    if (std::optional<HistoryRound> kept = KeptSendRound(result, round_)) {
        history_.Record(std::move(*kept));
    }
    ShowResult(result);
    roundOpen_ = false;
    Button2->setEnabled(false);
}

void TForm4::ShowResult(const SendResult& r) {
    Edit3->setText(QString::fromStdString(AccuracyText(r.score)));
    const FistTiming& t = r.timing;
    QString html = AlignmentHtml(r.alignment, r.score, false);
    html += tr("<p>速度 %1 wpm，划点比 %2（标准 3）</p>")
                .arg(QString::number(t.wpm, 'f', 1), Decimal(t.dashDotRatio));
    QStringList lines;
    lines << LengthLine(tr("点"), t.dots) << LengthLine(tr("划"), t.dashes)
          << LengthLine(tr("元素间隔"), t.elementGaps)
          << LengthLine(tr("字符间隔"), t.characterGaps) << LengthLine(tr("词间隔"), t.wordGaps);
    // The joined text is escaped as a whole, which also turns the line breaks into "&lt;br&gt;";
    // those are then turned back, so the breaks are the only markup left in it.
    html += QStringLiteral("<p>") +
            lines.join(QStringLiteral("<br>"))
                .toHtmlEscaped()
                .replace(QStringLiteral("&lt;br&gt;"), QStringLiteral("<br>")) +
            QStringLiteral("</p>");
    Memo2->setHtml(html);
    ListBox1->addItem(tr("%1 · 正确率 %2 · %3 wpm · 划点比 %4")
                          .arg(ComboBox1->currentText(),
                               QString::fromStdString(AccuracyText(r.score)),
                               QString::number(t.wpm, 'f', 1), Decimal(t.dashDotRatio)));

    // The plot: each mark and space in units, in the order sent, with the standard's lengths.
    QChart* chart = Chart1->chart();
    // Deletes the last round's series, so that none is attached to the axes deleted below.
    chart->removeAllSeries();
    // The chart gives a removed axis back to its caller.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    const std::vector<DecodedMark>& marks = decoder_->Marks();
    auto* dots = new QScatterSeries;
    dots->setName(tr("点"));
    auto* dashes = new QScatterSeries;
    dashes->setName(tr("划"));
    auto* gaps = new QScatterSeries;
    gaps->setName(tr("间隔"));
    for (QScatterSeries* s : {dots, dashes, gaps}) s->setMarkerSize(6);
    // Starting at 8 leaves room above the line at 7 units. Longer marks raise the top, up to 12:
    // one of 9.4 units gives an axis to 10.
    double highest = 8;
    // Lengths are divided by the measured unit, so a mark of 180000 µs at a unit of 60000 is
    // plotted at 3. When no unit could be measured, 1 avoids a division by zero.
    const double unit = t.unitUs > 0 ? t.unitUs : 1;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double mark = static_cast<double>(marks[i].upUs - marks[i].downUs) / unit;
        (marks[i].dash ? dashes : dots)->append(static_cast<double>(i), mark);
        // The first mark has no space before it. A space is plotted halfway between its two marks:
        // the one between marks 4 and 5 stands at 4.5.
        if (i > 0 && marks[i].gapBefore != GapKind::None) {
            const double gap = static_cast<double>(marks[i].downUs - marks[i - 1].upUs) / unit;
            gaps->append(static_cast<double>(i) - 0.5, std::min(gap, 12.0));
        }
        highest = std::max(highest, std::min(mark, 12.0));
    }
    std::vector<QXYSeries*> series;
    // One unit is a dot or the space within a character, three a dash or the space between
    // characters, seven the space between words. The lines go first into the series list, and the
    // legend step at the end depends on that.
    for (const double level : {1.0, 3.0, 7.0}) {
        auto* ideal = new QLineSeries;
        ideal->setName(tr("标准"));
        ideal->append(-1, level);
        ideal->append(static_cast<double>(marks.size()), level);
        series.push_back(ideal);
    }
    series.insert(series.end(), {dots, dashes, gaps});
    auto* x = new QValueAxis;
    // With no marks the upper end is still 1, so the axis never has an empty range.
    x->setRange(-1, std::max<double>(1, static_cast<double>(marks.size())));
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QValueAxis;
    y->setRange(0, std::ceil(highest));
    y->setTitleText(tr("单位"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // A series can be attached to an axis only when both are in the chart, so the axes are added
    // first and each series before its attachAxis calls. The chart then owns them.
    for (QXYSeries* s : series) {
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // The standard's three lines under one name in the legend.
    const QList<QLegendMarker*> legend = chart->legend()->markers();
    // The markers follow the order in which the series were added: 0 to 2 are the three lines, and
    // 1 and 2 are the repeats to hide. A series added before the lines would shift this and hide
    // the wrong names.
    for (int i = 1; i < 3 && i < legend.size(); ++i) legend[i]->setVisible(false);
}

}  // namespace keylark
