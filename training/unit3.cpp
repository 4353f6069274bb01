// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/unit3.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QKeyEvent>
#include <QSaveFile>
#include <QShowEvent>
#include <algorithm>
#include <utility>

#include <initializer_list>
#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "keying/whole_number.h"
#include "training/drill_weights.h"
#include "training/history_csv.h"
#include "ui/colours.h"
#include "ui/form_building.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"

namespace keylark {

namespace {

constexpr int kClientWidth = 520;                 // [px]
constexpr int kClientHeight = 640;                // [px]
constexpr std::int64_t kCountDownUs = 1'000'000;  // the grace's count-down shows whole seconds
// Items drawn for a round of items: more than a round of five minutes keys.
constexpr int kMostItems = 600;
// Button1Click takes its minutes from here by ComboBox2's index and clamps that index to 0 to 2,
// so a fourth length needs that clamp widened as well.
constexpr int kRoundMinutes[] = {1, 2, 5};
// Columns of the alignment per line of the result box.
constexpr std::size_t kColumnsPerLine = 48;

QString Q(std::u32string_view text) {
    return QString::fromStdString(ToUtf8(text));
}

// A button of the control row, named for the screen reader by its caption.
QPushButton* RowButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = Button(parent, name, caption, left, 24);
    button->setAccessibleName(button->text());
    return button;
}

// A time as minutes and seconds: "1:05".
QString MinutesSeconds(std::int64_t us) {
    // A negative time counts as 0 and part seconds are dropped: 65,900,000 µs becomes 65 s, shown
    // as "1:05".
    const std::int64_t s = std::max<std::int64_t>(us, 0) / 1000000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Puts a blank between the characters, so that "km" is listed as "k m".
QString Spaced(std::u32string_view characters) {
    QStringList list;
    for (const char32_t c : characters) list << Q(std::u32string(1, c));
    return list.join(QLatin1Char(' '));
}

// One character of a row of the alignment, escaped, in its mark's colour.
QString Cell(char32_t c, CopyMark mark) {
    // A 0 stands where one side of the column has no character. It is drawn as an underscore, so
    // that both rows keep one sign per column and stay in line. The rest is escaped, because a "<"
    // or "&" in a copy would otherwise be read as markup.
    const QString text = c == 0 ? QStringLiteral("_") : Q(std::u32string(1, c)).toHtmlEscaped();
    switch (mark) {
        case CopyMark::Match:
            return text;
        case CopyMark::Substitution:
            return QStringLiteral("<span style=\"color:#d00000\"><b>%1</b></span>").arg(text);
        case CopyMark::Omission:
            return QStringLiteral("<span style=\"color:#0030e0\"><b>%1</b></span>").arg(text);
        case CopyMark::Insertion:
            return QStringLiteral("<span style=\"color:#008000\"><b>%1</b></span>").arg(text);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new mark is added without a colour.
    return text;
}

}  // namespace

// Builds the result box's markup: the two rows of the alignment in blocks, the counts of errors,
// the score of each character, the confused pairs and, if the caller says so, the offer of the
// next lesson. It reads nothing of the window, so the caller decides on the offer.
QString AlignmentHtml(const std::vector<AlignedChar>& alignment, const CopyScore& score,
                      bool nextLessonOffered) {
    QString html = QStringLiteral("<pre style=\"font-family:monospace\">");
    // 100 columns give blocks of 48, 48 and 4. The test for 0 lets an empty alignment through
    // once, so that the two row heads are shown even when nothing was keyed or copied.
    for (std::size_t from = 0; from < alignment.size() || from == 0; from += kColumnsPerLine) {
        // The two row heads are of one width, so that the columns stay aligned.
        QString sent = TForm3::tr("已发：");
        QString copied = TForm3::tr("抄收：");
        const std::size_t to = std::min(alignment.size(), from + kColumnsPerLine);
        for (std::size_t i = from; i < to; ++i) {
            sent += Cell(alignment[i].sent, alignment[i].mark);
            copied += Cell(alignment[i].typed, alignment[i].mark);
        }
        html += sent + QLatin1Char('\n') + copied + QStringLiteral("\n\n");
        if (alignment.empty()) break;
    }
    html += QStringLiteral("</pre>");
    html += TForm3::tr("<p>红：抄错 %1，蓝：漏抄 %2，绿：多抄 %3，漏掉的分组间隔：%4</p>")
                .arg(score.substitutions)
                .arg(score.omissions)
                .arg(score.insertions)
                .arg(score.boundariesLost);
    QStringList perCharacter;
    for (const CharacterScore& c : score.perCharacter) {
        perCharacter << QStringLiteral("%1 %2/%3")
                            .arg(Q(std::u32string(1, c.character)).toHtmlEscaped())
                            .arg(c.correct)
                            .arg(c.sent);
    }
    html += TForm3::tr("<p>每个字符：%1</p>").arg(perCharacter.join(TForm3::tr("，")));
    QStringList confused;
    for (const ConfusedPair& p : score.confused) {
        confused << QStringLiteral("%1→%2 ×%3")
                        .arg(Q(std::u32string(1, p.sent)).toHtmlEscaped(),
                             Q(std::u32string(1, p.copied)).toHtmlEscaped())
                        .arg(p.count);
    }
    html += TForm3::tr("<p>最常混淆：%1</p>")
                .arg(confused.isEmpty() ? TForm3::tr("无") : confused.join(TForm3::tr("，")));
    if (nextLessonOffered) {
        html += TForm3::tr("<p><b>正确率达到 90%：可以进入下一课</b></p>");
    }
    return html;
}

// The order matters here. The controls are built before their signals are connected, so their
// first values call no handler. The timers are made before round_, which their callbacks look up
// only when they fire. The keying comes after round_, since it takes its ports from it.
TForm3::TForm3(KeyingSession& session, HistoryStore& history)
    : QMainWindow(nullptr), session_(session), history_(history) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("抄收练习"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing the main window ends the program, whether or not this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont(12));
    setFixedSize(kClientWidth, kClientHeight);
    BuildControls();

    SoundOutput& audio = session_.Audio();
    StepDispatcher& dispatcher = session_.Dispatcher();
    Timer1 = session_.NewTimer(
        QStringLiteral("Timer1"), [this] { round_->Timer1Timer(); }, 30, this);
    Timer2 = session_.NewTimer(
        QStringLiteral("Timer2"), [this] { round_->Timer2Timer(); }, 30, this);
    Timer3 = session_.NewTimer(
        QStringLiteral("Timer3"), [this] { round_->Timer3Timer(); }, 60, this);
    Timer4 = session_.NewTimer(
        QStringLiteral("Timer4"), [this] { round_->Timer4Timer(); }, 1000, this);
    // Timer5 is the grace: when it runs out, the copy is taken as it stands. Timer6 only redraws
    // the count-down.
    Timer5 = session_.Clock().NewWait([this] { Handle(&TForm3::Timer5Timer); });
    Timer6 = session_.Clock().NewWait([this] {
        // Timer6 runs once per start and so starts itself again each second. Once waiting_ is
        // false it does not, which ends the count-down even if nobody stopped it.
        if (!waiting_) return;
        Timer6->Start(kCountDownUs);
        ShowWaiting();
    });
    // The round reports back through two callbacks: ShowProgress while it is keyed, and RoundEnded
    // once with the text and timing that were really keyed.
    round_ = std::make_unique<CopyRound>(
        session_.HeardKeyingPanel(), dispatcher.Rules(), audio, audio,
        [this](std::int32_t keyed, std::int64_t elapsedUs) { ShowProgress(keyed, elapsedUs); },
        [this](const CopyRound::Keyed& keyed) { RoundEnded(keyed); });
    keying_ = session_.NewKeying(session_.Panel(), [&](ElementOutput& output) {
        return round_->Ports(*Timer1, *Timer2, *Timer3, *Timer4, output, audio);
    });
    // Round and keying need each other: the keying's ports come from the round, and the round
    // drives the keying's sequencer. Both must therefore exist before they are bound.
    round_->Bind(keying_->sequencer);
    // A round of items is under way between its items too.
    session_.AddKeyer(
        this, [this] { return round_->Playing() || itemRound_ != nullptr; },
        Tr("TForm3", "抄收练习正在进行，主窗口不能开始播放"));
    // The main window asks here before it closes, so unsaved rounds are asked about even when this
    // window is hidden. The guard holds this window's address, and the destructor takes it back.
    session_.MainWindow().SetCloseGuard([this] { return MayLeaveRounds(); });
    // The file dialogs are called through members, and the handlers use nothing but the name
    // returned. An empty name means that the user cancelled.
    chooseFile_ = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("保存结果"), tr("抄收成绩.csv"),
                                            tr("CSV 文件 (*.csv)"));
    };
    chooseHistoryFile_ = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("导出学习记录"), tr("学习记录.csv"),
                                            tr("CSV 文件 (*.csv)"));
    };
    chooseWordFile_ = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("单词文件"), QString(),
                                            tr("文本文件 (*.txt);;所有文件 (*)"));
    };
    // The history's writer says what went wrong on its own thread: shown on this one.
    history_.SetProblem([this](const UiText& message) {
        // The message is copied into the queued call. As the call is bound to this window, Qt
        // drops it if the window is destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this, message] { ShowHistoryProblem(message); }, Qt::QueuedConnection);
    });

    connect(&session_.MainWindow().Entry(MainWindowPort::MenuEntry::CopyPractice),
            &QAction::triggered, this, [this] { Handle(&TForm3::Copy1Click); });
    // The start button goes through Step, as StartItem does: these two begin keying. The other
    // handlers connected here go through Handle.
    connect(Button1, &QPushButton::clicked, this, [this] { Step(&TForm3::Button1Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { Handle(&TForm3::Button2Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { Handle(&TForm3::Button3Click); });
    // The file dialog is not a step's: it holds no timer event (the write goes through the rules).
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    connect(Button5, &QPushButton::clicked, this, [this] { Handle(&TForm3::Button5Click); });
    connect(Button6, &QPushButton::clicked, this, [this] { Handle(&TForm3::Button6Click); });
    connect(Button7, &QPushButton::clicked, this, [this] { Handle(&TForm3::Button7Click); });
    // Their dialogs are not a step's, as the results' save.
    connect(Button8, &QPushButton::clicked, this, &TForm3::Button8Click);
    connect(Button10, &QPushButton::clicked, this, [this] {
        const QString name = chooseWordFile_(this);
        if (!name.isEmpty()) {
            session_.Dispatcher().RunHandler([this, &name] { LoadWordFile(name); });
        }
    });
    connect(Button9, &QPushButton::clicked, this, &TForm3::Button9Click);
    // The clicked signal comes from the user alone, so the setChecked in BuildControls or any
    // later one does not write the choice back to the history.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { Handle(&TForm3::CheckBox1Click); });
    // Unlike clicked, currentIndexChanged and valueChanged are also sent when the program sets a
    // value. Restore therefore sets off these handlers too, and restoring_ keeps them from storing
    // anything meanwhile.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this,
            [this] { Handle(&TForm3::ComboBox2Change); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { Handle(&TForm3::SpinEdit2Change); });
    connect(SpinEdit3, &QSpinBox::valueChanged, this, [this] { Handle(&TForm3::SpinEdit2Change); });
    // Every change of the copy while it is waited for starts the grace again: a copier still
    // writing is not cut off.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // The whole grace starts again, not just what was left of it. Clearing the field for a new
        // round or item also sends this signal, but waiting_ is false by then and nothing is
        // started.
        if (waiting_) Timer5->Start(graceUs_);
    });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { Handle(&TForm3::ComboBox1Change); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { Handle(&TForm3::SpinEdit1Change); });
    // The filter sees the keys of the controls that exist now. A control added after this loop
    // would get neither Esc for stop nor Enter for start.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus) w->installEventFilter(this);
    }
    // Brings the enabled fields and Label4 into line with the first source, as no signal has done
    // so yet.
    ComboBox1Change();
    ShowPlaying(false);
}

// Stops the round first, while all it calls back still exists, and then withdraws every callback
// that was left with the session, the main window and the history. They outlive this window and
// would otherwise call into a destroyed object.
TForm3::~TForm3() {
    // A round still playing stops where the ear is, as when the window is hidden.
    if (round_->Playing()) Handle(&TForm3::Button2Click);
    session_.RemoveKeyer(this);
    session_.MainWindow().SetCloseGuard({});
    history_.SetProblem({});
    // Qt destroys the child widgets after this class's own members are gone. A signal sent by one
    // of them at that point would reach a handler using dead members, so the connections are cut
    // here.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    session_.MainWindow().Entry(MainWindowPort::MenuEntry::CopyPractice).disconnect(this);
    // The timers take themselves back from the session's step rules, which outlive them.
    for (QtOneShotTimer* timer : {Timer1, Timer2, Timer3, Timer4}) delete timer;
}

// Creates the controls with their captions, accessible names and first values. It must run before
// the constructor connects signals, installs the event filter or lets a handler run, since all of
// these use the pointers set here.
void TForm3::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    GroupBox1 = Group(client, "GroupBox1", tr("内容"), 10, 8, 500, 116);
    Label1 = Caption(GroupBox1, "Label1", tr("来源："), 10, 28, 40);
    ComboBox1 = Place(new QComboBox(GroupBox1), "ComboBox1", 52, 22, 130, 24);
    // Named for what they key: the digits are 0 - 9.
    // In the order of kCopySources.
    for (const QString& item :
         {tr("Koch 课程"), tr("填充字符"), tr("a - z"), tr("0 - 9"), tr("a - z 和 0 - 9"),
          tr("随机组合"), tr("薄弱字符强化"), tr("常用缩语"), tr("Q 简语"), tr("呼号"),
          tr("QSO 交换"), tr("单词文件")}) {
        ComboBox1->addItem(item);
    }
    Label2 = Caption(GroupBox1, "Label2", tr("课程："), 196, 28, 40);
    SpinEdit1 = Place(new QSpinBox(GroupBox1), "SpinEdit1", 238, 22, 56, 24);
    SpinEdit1->setRange(1, kKochLessons);
    Label3 = Caption(GroupBox1, "Label3", tr("时长："), 310, 28, 40);
    ComboBox2 = Place(new QComboBox(GroupBox1), "ComboBox2", 352, 22, 90, 24);
    for (const int minutes : kRoundMinutes) {
        ComboBox2->addItem(tr("%1 分钟").arg(minutes));
    }
    Label4 = Place(new QLabel(GroupBox1), "Label4", 10, 58, 400, 20);
    Button10 = Button(GroupBox1, "Button10", tr("选择文件…"), 415, 54);
    Button10->setAccessibleName(tr("选择单词文件"));
    Label4->setTextInteractionFlags(Qt::NoTextInteraction);  // read by its text: "字符：k m"
    Label6 = Caption(GroupBox1, "Label6", tr("单词速度："), 10, 90, 70);
    SpinEdit2 = Place(new QSpinBox(GroupBox1), "SpinEdit2", 82, 84, 56, 24);
    Label7 = Caption(GroupBox1, "Label7", tr("至"), 144, 90, 20);
    SpinEdit3 = Place(new QSpinBox(GroupBox1), "SpinEdit3", 166, 84, 56, 24);
    for (QSpinBox* bound : {SpinEdit2, SpinEdit3}) {
        bound->setRange(5, 60);
        bound->setSuffix(QStringLiteral(" wpm"));
    }
    // These bounds hold until Restore finds stored ones. No signal is connected yet, so they are
    // not stored as if the learner had chosen them.
    SpinEdit2->setValue(15);
    SpinEdit3->setValue(35);
    SpinEdit2->setAccessibleName(tr("单词速度下限"));
    SpinEdit3->setAccessibleName(tr("单词速度上限"));
    Label6->setBuddy(SpinEdit2);
    NameByCaption(ComboBox1, Label1);
    NameByCaption(SpinEdit1, Label2);
    NameByCaption(ComboBox2, Label3);

    GroupBox2 = Group(client, "GroupBox2", tr("控制"), 10, 130, 500, 62);
    Button1 = RowButton(GroupBox2, "Button1", tr("开始"), 10);
    Button2 = RowButton(GroupBox2, "Button2", tr("停止"), 92);
    Button3 = RowButton(GroupBox2, "Button3", tr("下一课"), 174);
    Button3->setEnabled(false);  // offered after a Koch round copied well
    Button4 = RowButton(GroupBox2, "Button4", tr("保存结果"), 256);
    Edit1 = Display(GroupBox2, "Edit1", tr("已发"), 344, 24, 146);

    GroupBox3 = Group(client, "GroupBox3", tr("抄收"), 10, 198, 500, 92);
    Memo1 = Place(new QPlainTextEdit(GroupBox3), "Memo1", 10, 20, 396, 62);
    Button5 = Button(GroupBox3, "Button5", tr("完成"), 415, 20);
    Button5->setAccessibleName(Button5->text());
    // Tab moves on to the next control instead of putting a tab into the copy, so the field can be
    // left by keyboard.
    Memo1->setTabChangesFocus(true);
    Memo1->setFont(WindowFont(16));
    Memo1->setAccessibleName(GroupBox3->title());

    GroupBox4 = Group(client, "GroupBox4", tr("结果"), 10, 296, 500, 170);
    Label5 = Caption(GroupBox4, "Label5", tr("正确率："), 10, 26, 56);
    Edit2 = Display(GroupBox4, "Edit2", tr("正确率"), 68, 20, 90);
    Memo2 = Place(new QTextEdit(GroupBox4), "Memo2", 10, 50, 480, 110);
    Memo2->setReadOnly(true);
    // The alignment's colours are the program's: on the program's background, whatever the
    // desktop's palette.
    SetProgramColours(Memo2, ToQColor(Colour::Black), ProgramTextBackground());
    Memo2->setTabChangesFocus(true);
    Memo2->setAccessibleName(GroupBox4->title());
    Label5->setBuddy(Edit2);

    GroupBox5 = Group(client, "GroupBox5", tr("本次成绩"), 10, 472, 500, 90);
    ListBox1 = Place(new QListWidget(GroupBox5), "ListBox1", 10, 20, 480, 62);
    ListBox1->setAccessibleName(GroupBox5->title());

    GroupBox6 = Group(client, "GroupBox6", tr("学习记录"), 10, 568, 500, 62);
    Button6 = RowButton(GroupBox6, "Button6", tr("学习进度"), 10);
    Button7 = RowButton(GroupBox6, "Button7", tr("应用上轮设置"), 92);
    Button8 = RowButton(GroupBox6, "Button8", tr("清除记录…"), 174);
    Button9 = RowButton(GroupBox6, "Button9", tr("导出记录…"), 256);
    CheckBox1 = Place(new QCheckBox(tr("不保存记录"), GroupBox6), "CheckBox1", 344, 26, 146, 22);
    CheckBox1->setChecked(history_.KeepsNothing());
    CheckBox1->setAccessibleName(CheckBox1->text());
    // The captions end in an ellipsis, the sign that a dialog follows. It is removed from the
    // spoken name; text() returns a copy, so the caption itself keeps it.
    for (QPushButton* b : {Button8, Button9}) b->setAccessibleName(b->text().remove(QChar(0x2026)));

    for (QLabel* label : {Label1, Label2, Label3, Label5, Label6, Label7}) FitCaption(label);
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{Button1, Button2, Button3, Button4, Button5,
                                                 Button6, Button7, Button8, Button9, Button10}) {
        FitButtonCaption(b);
    }

    // Each call places its second control right after its first, so the calls must form one
    // unbroken chain. The copy field and its Done button follow Stop directly, ahead of the
    // controls for results, because they are what a learner needs during a round.
    setTabOrder(ComboBox1, SpinEdit1);
    setTabOrder(SpinEdit1, ComboBox2);
    setTabOrder(ComboBox2, Button10);
    setTabOrder(Button10, SpinEdit2);
    setTabOrder(SpinEdit2, SpinEdit3);
    setTabOrder(SpinEdit3, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo1);
    setTabOrder(Memo1, Button5);
    setTabOrder(Button5, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Memo2);
    setTabOrder(Memo2, ListBox1);
    setTabOrder(ListBox1, Button6);
    setTabOrder(Button6, Button7);
    setTabOrder(Button7, Button8);
    setTabOrder(Button8, Button9);
    setTabOrder(Button9, CheckBox1);
}

// Runs a member function as a handler under the session's dispatcher. Code here that is reached
// from a signal, a wait or a window event uses this or Step, so that it keeps to the same step
// rules as the timers.
void TForm3::Handle(void (TForm3::*handler)()) {
    session_.Dispatcher().RunHandler([this, handler] { (this->*handler)(); });
}

void TForm3::Step(void (TForm3::*handler)()) {
    session_.Dispatcher().Run([this, handler] { (this->*handler)(); });
}

// Returns true for a key that is used up here; all else goes on to the control. The order of the
// tests counts: Enter in the copy field must be tried as "done" before the test that swallows it
// during a round of items.
bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // As in the other windows: Enter on a button clicks it. While a round plays, Esc stops it
    // (the stop button is the window's cancel button); otherwise Enter in a field of the
    // content group starts one (the start button is its default button). In the copy field
    // Enter is a line break while the round plays (a blank between groups); once its keying is
    // over, Enter there says the copy is done.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ClickedByEnter(watched, *key)) return true;
        // Qt marks the Enter key of the number pad with the keypad modifier, so it is let through
        // beside plain keys. Combinations with Shift, Ctrl or Alt are left to the control.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // An item round counts as running between its items too. While the copy of a plain
            // round is waited for, neither condition holds, and Esc is passed on.
            if (key->key() == Qt::Key_Escape && (round_->Playing() || itemRound_)) {
                Button2->click();
                return true;
            }
            if (IsEnter(key->key()) && waiting_ && watched == Memo1) {
                Button5->click();
                return true;
            }
            // An item is one line: Enter before its end is heard waits for it.
            if (IsEnter(key->key()) && itemRound_ && watched == Memo1) return true;
            // Of the content group's controls, these three start a round by Enter: source, lesson
            // and minutes. The speed bounds and the file button do not.
            if (IsEnter(key->key()) && !round_->Playing() && !itemRound_ &&
                (watched == ComboBox1 || watched == SpinEdit1 || watched == ComboBox2)) {
                Button1->click();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm3::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Read before CentreAtFirstShow is handed placed_, since afterwards the first show could not
    // be told from a later one. Spontaneous events come from the window system, as when a
    // minimised window is brought back, and are no first show.
    const bool first = !placed_ && !event->spontaneous();
    CentreAtFirstShow(*this, *event, placed_, session_.MainWindow().Window());
    // The choices of the last run, read once the window is first wanted.
    if (first) Handle(&TForm3::Restore);
}

void TForm3::hideEvent(QHideEvent* event) {
    // Minimising sends a spontaneous hide event, and there the round goes on. What follows is for
    // a window hidden by the program or by closing.
    QMainWindow::hideEvent(event);
    // A round is not left playing in a window that is gone, nor waited for: nobody copies there.
    if (event->spontaneous()) return;
    // Set before the item is finished, so that FinishItem ends the round instead of arranging the
    // next item.
    if (itemRound_) itemsStopped_ = true;
    if (round_->Playing()) Handle(&TForm3::Button2Click);
    if (waiting_) Handle(&TForm3::FinishCopy);
}

// Closing may take two passes. A playing round is stopped and the event refused; RoundEnded later
// calls close() again, and that pass finds nothing playing and goes on to the question about
// unsaved rounds.
void TForm3::closeEvent(QCloseEvent* event) {
    if (round_->Playing()) {
        // The stop acts where the ear is; the window closes once that end is heard and scored.
        closeAtEnd_ = true;
        Handle(&TForm3::Button2Click);
        event->ignore();
        return;
    }
    if (itemRound_) {
        // With the flag set, FinishCopy scores the items copied so far as one round, which
        // MayLeaveRounds below then counts among the unsaved ones.
        itemsStopped_ = true;
        if (waiting_) Handle(&TForm3::FinishCopy);
    }
    if (!MayLeaveRounds()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The index of ComboBox1 is the index into kCopySources, so both lists must keep one order. The
// clamp turns -1, a box with no selection, into the first source.
CopySource TForm3::Source() const {
    const int last = static_cast<int>(std::size(kCopySources)) - 1;
    return kCopySources[std::clamp(ComboBox1->currentIndex(), 0, last)];
}

// This name goes into the results list, the CSV file and the history. Lesson sources carry their
// lesson number, and a word file is named without its folders: "lists/words.txt" gives
// "words.txt".
QString TForm3::SourceName() const {
    switch (Source()) {
        case CopySource::Koch:
            return tr("Koch 第 %1 课").arg(SpinEdit1->value());
        case CopySource::Drill:
            return tr("薄弱字符强化（第 %1 课）").arg(SpinEdit1->value());
        case CopySource::WordFile:
            return tr("单词文件 %1").arg(QFileInfo(wordFile_).fileName());
        default:
            return ComboBox1->currentText();
    }
}

// Sets which controls can be used, from the argument together with waiting_, itemRound_ and
// results_. Callers must therefore change those members before they call. Button3 is not handled
// here, because its offer outlasts the round.
void TForm3::ShowPlaying(bool playing) {
    const bool busy = playing || waiting_ || itemRound_;
    Button1->setEnabled(!busy);
    // Stop stays usable in the short gap between two items, when nothing is playing but the round
    // is still under way.
    Button2->setEnabled(playing || itemRound_);
    Button4->setEnabled(!busy && !results_.empty());
    Button5->setEnabled(waiting_);
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(SpinEdit1),
                       static_cast<QWidget*>(ComboBox2), static_cast<QWidget*>(SpinEdit2),
                       static_cast<QWidget*>(SpinEdit3), static_cast<QWidget*>(Button7),
                       static_cast<QWidget*>(Button8), static_cast<QWidget*>(CheckBox1),
                       static_cast<QWidget*>(Button10)}) {
        w->setEnabled(!busy);
    }
    if (!busy) {
        // The loop above has just enabled all these fields, so the ones that the chosen source
        // does not use are turned off again.
        SpinEdit1->setEnabled(UsesLesson(Source()));
        SpinEdit2->setEnabled(IsItemSource(Source()));
        SpinEdit3->setEnabled(IsItemSource(Source()));
        Button10->setEnabled(Source() == CopySource::WordFile);
    }
}

// For items, the number shown is that of the item being keyed: with 4 results in hand it is item
// 5. Other rounds show the characters keyed and the time against the chosen length.
void TForm3::ShowProgress(std::int32_t keyed, std::int64_t elapsedUs) {
    if (itemRound_) {
        Edit1->setText(tr("第 %1 项 · %2 wpm")
                           .arg(itemRound_->Results().size() + 1)
                           .arg(itemRound_->CurrentWpm()));
        return;
    }
    Edit1->setText(tr("已发：%1 · %2 / %3")
                       .arg(keyed)
                       .arg(MinutesSeconds(elapsedUs), MinutesSeconds(roundLengthUs_)));
}

void TForm3::ShowWaiting() {
    if (!waiting_) return;
    // Rounded up to whole seconds: 2,000,001 µs shows 3 and 2,000,000 µs shows 2. The display thus
    // reaches 0 only when no time is left.
    const auto seconds = static_cast<int>((Timer5->RemainingUs() + 999'999) / 1'000'000);
    Edit1->setText(tr("等待抄收完成：%1 秒").arg(seconds));
}

// The history can report a problem while this window is hidden; the box is then placed beside the
// main window instead.
void TForm3::ShowHistoryProblem(const UiText& message) {
    // The store tells of its first problem only; the run goes on with its rounds in memory.
    MessageBox::ShowBeside(
        isVisible() ? static_cast<QWidget*>(this) : &session_.MainWindow().Window(),
        QMessageBox::Critical, MessageBox::ApplicationTitle(),
        MessageBox::ErrorText(Shown(message)));
}

// The handlers.

void TForm3::Copy1Click() {
    if (!isVisible()) show();
    raise();
    activateWindow();
}

// While Restore sets the controls, their handlers come through here as well. Without the flag,
// restoring the source would store the lesson field's present value over the saved lesson before
// that had been read.
void TForm3::Remember(const char* key, const std::string& value) {
    if (!restoring_) history_.Remember(key, value);
}

// Puts the saved choices back into the controls, with storing switched off until all of them are
// set. It runs at the first show of the window rather than at construction.
void TForm3::Restore() {
    restoring_ = true;
    const auto number = [this](const char* key, int fallback) {
        bool ok = false;
        // A setting that is missing or not a number fails the conversion, and the control keeps
        // the value it has.
        const int n = QString::fromStdString(history_.Setting(key)).toInt(&ok);
        return ok ? n : fallback;
    };
    // The word file first: its source shows what it holds.
    wordFile_ = QString::fromStdString(history_.Setting("copy.wordFile"));
    // A stored key that names no known source leaves the selection as it is. The list is loaded
    // only when the word file was the source in use.
    if (const std::optional<CopySource> source = CopySourceOfKey(history_.Setting("copy.source"))) {
        if (*source == CopySource::WordFile && !wordFile_.isEmpty()) LoadWordFile(wordFile_);
        const auto at = std::find(std::begin(kCopySources), std::end(kCopySources), *source);
        ComboBox1->setCurrentIndex(static_cast<int>(at - std::begin(kCopySources)));
    }
    SpinEdit1->setValue(number("copy.lesson", SpinEdit1->value()));
    // The stored number is an index into the list. A value outside it is brought to the nearest
    // entry: with three lengths, 7 becomes 2.
    ComboBox2->setCurrentIndex(
        std::clamp(number("copy.minutes", ComboBox2->currentIndex()), 0, ComboBox2->count() - 1));
    SpinEdit2->setValue(number("copy.lowest", SpinEdit2->value()));
    SpinEdit3->setValue(number("copy.highest", SpinEdit3->value()));
    restoring_ = false;
    // Called directly, since setting a box to the value it already has sends no signal. With
    // storing on again, this shows and stores the source and lesson that were settled on.
    ComboBox1Change();
}

// Lets the source decide which fields are usable, then passes on to SpinEdit1Change, which
// describes the content. That call is needed for sources without a lesson as well, as Label4 is
// written there.
void TForm3::ComboBox1Change() {
    SpinEdit1->setEnabled(UsesLesson(Source()) && !round_->Playing());
    SpinEdit2->setEnabled(IsItemSource(Source()) && !round_->Playing());
    SpinEdit3->setEnabled(IsItemSource(Source()) && !round_->Playing());
    Button10->setEnabled(Source() == CopySource::WordFile && !round_->Playing());
    Remember("copy.source", std::string(CopySourceKey(Source())));
    SpinEdit1Change();
}

// Writes Label4 for whatever source is chosen, not just for those with a lesson. ComboBox1Change
// and LoadWordFile call it for that reason.
void TForm3::SpinEdit1Change() {
    Remember("copy.lesson", std::to_string(SpinEdit1->value()));
    const CopySource source = Source();
    switch (source) {
        case CopySource::Koch:
        case CopySource::Drill:
            Label4->setText(tr("字符：%1").arg(Spaced(KochCharacters(SpinEdit1->value()))));
            break;
        case CopySource::FillSet:
            Label4->setText(tr("字符：主窗口的填充字符"));
            break;
        case CopySource::Abbreviations:
            Label4->setText(tr("内容：%1 条常用缩语").arg(CwAbbreviations().items.size()));
            break;
        case CopySource::QCodes:
            Label4->setText(tr("内容：%1 条 Q 简语").arg(QCodes().items.size()));
            break;
        case CopySource::Callsigns:
            Label4->setText(tr("内容：随机呼号（中国 B 字头为主）"));
            break;
        case CopySource::Qso:
            Label4->setText(tr("内容：信号报告、姓名、QTH、设备、73"));
            break;
        case CopySource::WordFile:
            Label4->setText(wordFile_.isEmpty() ? tr("内容：尚未选择单词文件")
                                                : tr("内容：%1（%2 条）")
                                                      .arg(QFileInfo(wordFile_).fileName())
                                                      .arg(words_.size()));
            break;
        default:
            Label4->setText(tr("字符：%1").arg(Q(SourceCharacters(source, 1, {}))));
            break;
    }
}

void TForm3::ComboBox2Change() {
    // The index is stored, not the minutes: "2" stands for 5 minutes. Reordering kRoundMinutes
    // would change what a stored setting means.
    Remember("copy.minutes", std::to_string(ComboBox2->currentIndex()));
}

// Serves both speed fields and stores both bounds, whichever of them changed.
void TForm3::SpinEdit2Change() {
    Remember("copy.lowest", std::to_string(SpinEdit2->value()));
    Remember("copy.highest", std::to_string(SpinEdit3->value()));
}

// Replaces the word list by the file's usable lines and reports the rest. A file that cannot be
// opened throws before anything is changed, so the earlier list and name stay in use.
void TForm3::LoadWordFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw KeylarkError(Tr("TForm3", "无法读取单词文件 %1：%2")
                               .Arg(name.toStdString())
                               .Arg(file.errorString().toStdString()));
    }
    const QByteArray bytes = file.readAll();
    const ItemList list = ReadItems(std::string_view(bytes.constData(), bytes.size()));
    words_ = list.items;
    wordFile_ = name;
    Remember("copy.wordFile", name.toStdString());
    // What could not be keyed, line by line, in the result box.
    QString report =
        tr("<p>单词文件 %1：%2 条可以发报。</p>").arg(name.toHtmlEscaped()).arg(list.items.size());
    if (!list.rejected.empty()) {
        QStringList lines;
        // The reasons can quote text from the file, so they are escaped before they go into the
        // box's markup.
        for (const RejectedLine& r : list.rejected) lines << Shown(r.reason).toHtmlEscaped();
        report += tr("<p>以下各行含有无法发报的字符，未采用：</p>") +
                  QStringLiteral("<p>%1</p>").arg(lines.join(QStringLiteral("<br>")));
    }
    Memo2->setHtml(report);
    // Label4 shows the file's name and number of entries, both of which have just changed.
    SpinEdit1Change();
}

// Starts a round in two stages. First everything that can be refused is checked and the text is
// chosen; then the last round's display is cleared and keying starts. Item sources go on through
// StartItem, one item at a time, while the others key one long text of groups.
void TForm3::Button1Click() {
    if (round_->Playing() || itemRound_) return;
    session_.GuardStart(this);
    const CopySource source = Source();
    // A snapshot, because the history is given the settings the round began with, even if the main
    // window's fields are changed while it plays.
    startSettings_ = session_.MainWindow().CurrentKeyingSettings();
    const int minutes = kRoundMinutes[std::clamp(ComboBox2->currentIndex(), 0, 2)];
    roundLengthUs_ = std::int64_t{minutes} * 60 * 1000000;
    EngineRandom random(ClockSeed());
    std::u32string groups;
    std::vector<std::u32string> items;
    if (IsItemSource(source)) {
        // Thrown before the fields are cleared, so a start without words leaves the last result on
        // view.
        if (source == CopySource::WordFile && words_.empty()) {
            throw KeylarkError(wordFile_.isEmpty() ? Tr("TForm3", "请先选择单词文件（“选择文件…”）")
                                                   : Tr("TForm3", "单词文件中没有可以发报的内容"));
        }
        items = SourceItems(source, words_, kMostItems, random);
    } else {
        // The drill weighs the recent rounds: read before the round, never during it.
        const std::vector<CopyScore> recent =
            source == CopySource::Drill
                ? history_.RecentScores(static_cast<int>(kDrillRecentRounds))
                : std::vector<CopyScore>();
        // As many groups as a round can hold: the round ends when its minutes of sound are keyed.
        groups = SourceGroups(source, SpinEdit1->value(), session_.MainWindow().FillSet(), recent,
                              kMostCopyGroups, random);
    }

    current_ = RoundResult{};
    // Numbers follow the stored results. A round of items stopped before any was scored stores
    // none, and the next round takes the same number.
    current_.number = static_cast<int>(results_.size()) + 1;
    current_.source = SourceName().toStdString();
    // Source and lesson are kept for ShowResult, which runs at the round's end and must judge the
    // round by what it was started with rather than by the fields.
    currentSource_ = source;
    currentLesson_ = SpinEdit1->value();
    current_.speed = startSettings_.speed;
    current_.spacing = startSettings_.spacing;
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    Memo1->clear();
    Memo2->clear();
    Edit2->clear();
    Button3->setEnabled(false);
    if (!items.empty()) {
        // The first item at the speed field's speed, within the learner's bounds.
        const double start = StrToInt(startSettings_.speed);
        itemRound_ =
            std::make_unique<ItemRound>(std::move(items), start,
                                        SpeedBounds{static_cast<double>(SpinEdit2->value()),
                                                    static_cast<double>(SpinEdit3->value()), 1},
                                        roundLengthUs_);
        // Clears a stop left from an earlier round, which would end this one after its first item.
        itemsStopped_ = false;
        ShowPlaying(true);
        Memo1->setFocus(Qt::OtherFocusReason);
        StartItem();
        return;
    }
    // A round of items sets a speed of its own for each item. The empty speed is put in its place
    // before groups are keyed.
    round_->SetSpeed({});
    ShowProgress(0, 0);
    ShowPlaying(true);
    Memo1->setFocus(Qt::OtherFocusReason);
    session_.Audio().RetryAfterFailure();
    try {
        round_->Start(groups, roundLengthUs_);
    } catch (...) {
        // The controls were already set for a running round. If the start fails they are released
        // again before the error goes on.
        ShowPlaying(false);
        throw;
    }
}

// Keys the round's current item. Between items it is called through a queued event, so the round
// may have ended or changed state since the call was arranged; the test drops such a late call.
void TForm3::StartItem() {
    if (!itemRound_ || round_->Playing() || waiting_) return;
    // Read anew for each item, as ItemRound may have changed the speed after the last answer.
    round_->SetSpeed(std::to_string(itemRound_->CurrentWpm()));
    itemCut_ = false;
    Memo1->clear();
    ShowProgress(0, 0);
    session_.Audio().RetryAfterFailure();
    try {
        // The item is followed by a blank. The round's length was given to ItemRound, which
        // decides when the whole is over, so 0 is passed here.
        round_->Start(itemRound_->Current() + U" ", 0);
    } catch (...) {
        // A failed start gives up the whole round of items. It is dropped before ShowPlaying,
        // which would otherwise still see a round under way and keep the controls locked.
        itemRound_.reset();
        round_->SetSpeed({});
        ShowPlaying(false);
        throw;
    }
}

// What stop does depends on the stage. A plain round is told to stop, and its end comes later
// through RoundEnded. An item still sounding goes the same way, but one that is merely waited for
// is finished here at once.
void TForm3::Button2Click() {
    if (itemRound_) {
        // The round of items ends after the item being keyed or waited for.
        itemsStopped_ = true;
        if (!round_->Playing()) {
            if (waiting_) FinishItem();
            return;
        }
    }
    round_->Stop();
}

// Called when the last sound has been heard. It notes what was keyed and begins the wait for the
// copy; FinishCopy does the scoring.
void TForm3::RoundEnded(const CopyRound::Keyed& keyed) {
    if (itemRound_) {
        itemTiming_ = keyed.timing;
        // An item stopped before its last character is not scored.
        itemCut_ = keyed.text.size() < itemRound_->Current().size();
    } else {
        current_.sent = keyed.text;
        // The speeds come from the measured time. For an "e", one unit of elements in 60,000 µs
        // gives 1.2e6 / 60,000 = 20 wpm, and its 4 units in 240,000 µs give 20 wpm overall.
        current_.speeds = SpeedsAsKeyed(keyed.text, keyed.timing);
        current_.keyedUs = keyed.timing.keyedUs;
    }
    // Set before the two calls below, which both read it: ShowWaiting would return at once and
    // ShowPlaying would release the controls.
    waiting_ = true;
    // From ms to µs. If nothing was keyed, CopyGraceMs has 2 × 0 + 2000 = 2000, raised to its
    // least value of 3000, so the wait is 3,000,000 µs.
    graceUs_ = std::int64_t{CopyGraceMs(keyed.text, keyed.timing)} * 1000;
    Timer5->Start(graceUs_);
    Timer6->Start(kCountDownUs);
    ShowWaiting();
    ShowPlaying(false);
    // There is no use in waiting when the window is closing or hidden, or when the item was cut
    // short. The copy is taken as it stands.
    if (closeAtEnd_ || !isVisible() || itemCut_) {
        if (itemRound_) itemsStopped_ = true;
        FinishCopy();
        // The flag is cleared before close() is called. If the user then cancels at the question
        // about saving, the end of a later round does not close the window.
        if (std::exchange(closeAtEnd_, false)) close();
    }
}

void TForm3::Button5Click() {
    if (waiting_) FinishCopy();
}

void TForm3::Timer5Timer() {
    if (waiting_) FinishCopy();
}

// Ends the wait and scores the copy. The Done button, the grace, hiding, closing and
// MayLeaveRounds can all lead here; the first to arrive clears waiting_, and a later call does
// nothing.
void TForm3::FinishCopy() {
    if (!waiting_) return;
    if (itemRound_) {
        FinishItem();
        return;
    }
    waiting_ = false;
    Timer5->Stop();
    Timer6->Stop();
    current_.copied = Memo1->toPlainText().toStdU32String();
    const std::vector<AlignedChar> alignment = AlignCopy(current_.sent, current_.copied);
    current_.score = ScoreCopy(alignment);
    ShowResult(alignment, {});
}

// Judges one item, then either arranges the next or closes the round of items and scores it as a
// single copy.
void TForm3::FinishItem() {
    waiting_ = false;
    Timer5->Stop();
    Timer6->Stop();
    if (!itemCut_) {
        // Copied must come before the lines below, which read the newest result and the number of
        // results for this item's display.
        const bool right = itemRound_->Copied(itemTiming_, Memo1->toPlainText().toStdU32String());
        const ItemResult& r = itemRound_->Results().back();
        Edit2->setText(right ? tr("“%1”抄对").arg(Q(r.item)) : tr("“%1”抄错").arg(Q(r.item)));
        Memo2->append(tr("%1. %2  %3  %4 wpm")
                          .arg(itemRound_->Results().size())
                          .arg(Q(r.item), right ? tr("✓") : tr("✗"))
                          .arg(r.wpm, 0, 'f', 0));
    }
    // Stopped before Over is asked, so that a round ended by the user goes on to the scoring below
    // rather than to another item.
    if (itemCut_ || itemsStopped_) itemRound_->Stop();
    if (!itemRound_->Over()) {
        // itemRound_ is still set, so this leaves the fields locked and Stop usable until the next
        // item starts.
        ShowPlaying(false);
        // The next item is a step of its own, once this handler is done.
        QTimer::singleShot(0, this, [this] { Step(&TForm3::StartItem); });
        return;
    }
    // Moving the round out empties itemRound_, so that ShowPlaying, the main window's question and
    // the event filter see no round from here on. The results live until the end of this function.
    const std::unique_ptr<ItemRound> round = std::move(itemRound_);
    round_->SetSpeed({});
    itemsStopped_ = false;
    // Stopped before any item was scored: nothing goes into the results or the history.
    if (round->Results().empty()) {
        Edit1->clear();
        ShowPlaying(false);
        return;
    }
    // The items are joined to one text, one copy and one timing, so the round is aligned, scored
    // and stored like a round of groups.
    current_.sent = round->SentText();
    current_.copied = round->CopiedText();
    current_.speeds = SpeedsAsKeyed(current_.sent, round->Timing());
    current_.keyedUs = round->Timing().keyedUs;
    const std::vector<AlignedChar> alignment = AlignCopy(current_.sent, current_.copied);
    current_.score = ScoreCopy(alignment);
    ShowResult(alignment, round->Results());
}

// The common end of both kinds of round: it stores current_ in this run's results and in the
// history, then shows it. For a round of groups, items is empty. The text, copy, speeds and score
// must be in current_ beforehand.
void TForm3::ShowResult(const std::vector<AlignedChar>& alignment,
                        const std::vector<ItemResult>& items) {
    const CopyScore& s = current_.score;
    // A drill has a lesson too, but is passed as a mix: of all the sources, just a Koch round
    // counts as one for the offer.
    const RoundSource lessonSource =
        currentSource_ == CopySource::Koch ? RoundSource::Koch : RoundSource::Mix;
    const bool offered = OffersNextLesson(lessonSource, currentLesson_, s);
    // This makes results_ longer than settled_, which is how MayLeaveRounds knows that there is
    // something to save.
    results_.push_back(current_);

    // Kept: the writer thread writes it, this window goes on.
    HistoryRound kept;
    kept.startedMs = startedMs_;
    kept.source = current_.source;
    // 0 marks a round whose source has no lesson, whatever the lesson field showed.
    kept.lesson = UsesLesson(currentSource_) ? currentLesson_ : 0;
    kept.speedField = current_.speed;
    kept.spacingField = current_.spacing;
    kept.frequencyField = startSettings_.frequency;
    kept.volume = startSettings_.volume;
    // Button7Click compares with this very word, so the two must be changed together.
    kept.device = startSettings_.speaker ? "speaker" : "soundcard";
    kept.characterWpm = current_.speeds.character;
    kept.overallWpm = current_.speeds.overall;
    kept.keyedUs = current_.keyedUs;
    kept.sent = current_.sent;
    kept.copied = current_.copied;
    kept.score = s;
    kept.items = items;
    // The record is moved away. What follows reads current_ and its score, not kept.
    history_.Record(std::move(kept));

    Edit1->setText(
        tr("已发：%1 · %2").arg(Length8(current_.sent)).arg(MinutesSeconds(current_.keyedUs)));
    Edit2->setText(QString::fromStdString(AccuracyText(s)));
    QString html = AlignmentHtml(alignment, s, offered);
    if (!items.empty()) {
        int right = 0;
        QStringList curve;
        for (const ItemResult& item : items) {
            // A right item adds 1 and a wrong one 0, so three right of four are shown as 3 / 4.
            right += item.right;
            curve << QStringLiteral("%1 %2 %3")
                         .arg(Q(item.item).toHtmlEscaped(), item.right ? tr("✓") : tr("✗"))
                         .arg(item.wpm, 0, 'f', 0);
        }
        html += tr("<p>抄对 %1 / %2 项；每项的速度 (wpm)：%3</p>")
                    .arg(right)
                    .arg(items.size())
                    .arg(curve.join(tr("，")));
    }
    // Replaces the running list that FinishItem added to, item by item.
    Memo2->setHtml(html);
    // The speeds as keyed: the fields' values, and the character and overall speeds by the
    // PARIS standard that the time line gave.
    ListBox1->addItem(tr("第 %1 轮  %2  %3/%4 wpm（PARIS %5/%6）  正确率 %7（%8/%9）")
                          .arg(current_.number)
                          .arg(QString::fromStdString(current_.source),
                               QString::fromStdString(current_.speed),
                               QString::fromStdString(current_.spacing))
                          .arg(current_.speeds.character, 0, 'f', 1)
                          .arg(current_.speeds.overall, 0, 'f', 1)
                          .arg(QString::fromStdString(AccuracyText(s)))
                          .arg(s.correct)
                          .arg(s.sent));
    ListBox1->scrollToBottom();
    // The offer lasts until it is taken or the next round starts.
    Button3->setEnabled(offered);
    ShowPlaying(false);
}

// The progress window is made at the first call and then kept. For one already open, show()
// changes nothing, so its figures are refreshed here.
void TForm3::Button6Click() {
    if (!form5_) form5_ = std::make_unique<TForm5>(history_, session_.Dispatcher());
    if (form5_->isVisible()) form5_->Refresh();
    form5_->show();
    form5_->raise();
    form5_->activateWindow();
}

void TForm3::Button7Click() {
    const std::optional<KeyedSettings> last = history_.LastSettings();
    if (!last) throw KeylarkError(Tr("TForm3", "还没有保存的练习：没有可以应用的设置"));
    // What the round did not keep stays as the main window has it.
    KeyingSettings settings = session_.MainWindow().CurrentKeyingSettings();
    settings.speed = last->speedField;
    settings.spacing = last->spacingField;
    // An empty frequency or device or a negative volume means that the round did not keep that
    // value. Speed and spacing are taken over without such a test.
    if (!last->frequencyField.empty()) settings.frequency = last->frequencyField;
    if (last->volume >= 0) settings.volume = last->volume;
    if (!last->device.empty()) settings.speaker = last->device == "speaker";
    session_.MainWindow().ApplyKeyingSettings(settings);
}

// The question comes before the handler, and No is the answer both for Enter and for closing the
// box. The progress window is refreshed only if open, so that it does not go on showing erased
// rounds.
void TForm3::Button8Click() {
    const auto answer =
        MessageBox::Ask(this, windowTitle(), tr("要清除全部学习记录吗？清除后无法恢复。"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    session_.Dispatcher().RunHandler([this] {
        history_.Erase();
        if (form5_ && form5_->isVisible()) form5_->Refresh();
    });
}

void TForm3::Button9Click() {
    const QString name = chooseHistoryFile_(this);
    if (name.isEmpty()) return;
    session_.Dispatcher().RunHandler([this, &name] {
        // QSaveFile writes to a temporary file and replaces the chosen one at commit. If opening,
        // writing or committing fails, an existing file keeps its old content.
        QSaveFile file(name);
        const std::string csv = HistoryCsv(history_.AllRounds());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(csv.data(), static_cast<qint64>(csv.size())) !=
                static_cast<qint64>(csv.size()) ||
            !file.commit()) {
            throw KeylarkError(Tr("TForm3", "无法保存 %1：%2")
                                   .Arg(name.toStdString())
                                   .Arg(file.errorString().toStdString()));
        }
    });
}

void TForm3::CheckBox1Click() {
    history_.SetKeepNothing(CheckBox1->isChecked());
}

// Answers whether the rounds of this run may be left behind; false keeps the window open. Both
// closeEvent and the main window's close guard ask it.
bool TForm3::MayLeaveRounds() {
    // A copy still waited for is scored first, so that its round is counted in the question.
    if (waiting_) FinishCopy();
    // settled_ counts the results already saved or given up. With 5 results and 3 settled, the
    // question speaks of 2 rounds.
    if (results_.size() <= settled_) return true;
    const auto answer = MessageBox::Ask(
        isVisible() ? static_cast<QWidget*>(this) : &session_.MainWindow().Window(), windowTitle(),
        tr("有 %1 轮抄收成绩尚未保存。要保存吗？").arg(results_.size() - settled_),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
        QMessageBox::Cancel);
    switch (answer) {
        case QMessageBox::Save:
            // Cancelling the file dialog or failing to write gives false, so choosing to save
            // never loses the rounds by closing.
            return SaveResults();
        case QMessageBox::Discard:
            // The results stay in the list and go into any later file; they are just not asked
            // about again.
            settled_ = results_.size();
            return true;
        default:
            return false;
    }
}

void TForm3::Button3Click() {
    // The last lesson stays the last. Setting the field also runs SpinEdit1Change, which shows the
    // new characters and stores the lesson.
    SpinEdit1->setValue(std::min(SpinEdit1->value() + 1, kKochLessons));
    Button3->setEnabled(false);
}

void TForm3::Button4Click() {
    SaveResults();
}

// Writes all rounds of this run, including those saved before, so a new file is complete in
// itself. Returns true if nothing is left unsaved.
bool TForm3::SaveResults() {
    if (results_.empty()) return true;
    const QString name = chooseFile_(this);
    if (name.isEmpty()) return false;
    // The handler changes this through a reference, and it is read as soon as RunHandler returns.
    // It becomes true only after the commit, together with settled_, so a failed write leaves the
    // rounds counted as unsaved.
    bool saved = false;
    session_.Dispatcher().RunHandler([this, &name, &saved] {
        QSaveFile file(name);
        const std::string csv = ResultsCsv(results_);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(csv.data(), static_cast<qint64>(csv.size())) !=
                static_cast<qint64>(csv.size()) ||
            !file.commit()) {
            throw KeylarkError(Tr("TForm3", "无法保存 %1：%2")
                                   .Arg(name.toStdString())
                                   .Arg(file.errorString().toStdString()));
        }
        settled_ = results_.size();
        saved = true;
    });
    return saved;
}

}  // namespace keylark
