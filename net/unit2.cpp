// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/unit2.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFont>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QShowEvent>
#include <QStyle>
#include <QTextDocument>

#include <QColor>
#include <initializer_list>
#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "net/message_bytes.h"
#include "net/received_text.h"
#include "net/socket_names.h"

#include "ui/colours.h"
#include "ui/form_building.h"
#include "ui/keying_session.h"

namespace keylark {

namespace {

constexpr int kClientWidth = 435;   // [px]
constexpr int kClientHeight = 437;  // [px]

// The text of a plain text box as it holds it, line breaks as '\n'. (toPlainText() would turn a
// no-break space, U+00A0, into a plain blank.)
QString TextAsHeld(const QPlainTextEdit& edit) {
    QString text = edit.document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    }
    return text;
}

// An edit field, named for the screen reader by the caption of its label.
QLineEdit* LabelledField(QWidget* parent, const char* name, const char* text, QLabel* label,
                         int left, int top, int width) {
    auto* edit = Field(parent, name, text, left, top, width, 21);
    label->setBuddy(edit);
    edit->setAccessibleName(label->text());
    return edit;
}

// What a screen reader sees of the window: a frame named by its caption, as the main window is
// (a plain top-level widget would be a filler), and in it the bevel, a filler that holds the two
// groups (a bare QFrame would be a frame without a name).
QAccessibleInterface* Form2Accessible(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<TForm2*>(object)) {
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* form = widget ? dynamic_cast<TForm2*>(widget->parentWidget()) : nullptr;
        form && widget == form->Bevel1) {
        return new QAccessibleWidget(widget, QAccessible::Client);
    }
    return nullptr;
}

void InstallForm2Accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Form2Accessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

TForm2::TForm2(KeyingSession& session, Limits limits)
    : QWidget(nullptr),
      session_(session),
      limits_(limits),
      handover_([this](UiHandover::Work work) { Post(std::move(work), true); }) {
    InstallForm2Accessibility();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("网络连通"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing the main window ends the program, whether or not this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont(12));
    resize(kClientWidth, kClientHeight);
    BuildControls();

    receiver_ = std::make_unique<TcpReceiver>(
        [this](std::function<void()> work) { return handover_.RunAndWait(std::move(work)); },
        [this](const TextChange& change) {
            ApplyChange(change);
            return static_cast<std::size_t>(session_.MainWindow().PracticeText().Length());
        },
        limits_.receiver,
        [this](const UiText& message) {
            // Shown in the error box, once the changes handed over before it have been made.
            Post([message] { throw KeylarkError(message); });
        });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { Handle(&TForm2::BitBtn1Click); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Handle(&TForm2::BitBtn2Click); });
    connect(&session_.MainWindow().Entry(MainWindowPort::MenuEntry::Network), &QAction::triggered,
            this, [this] { Handle(&TForm2::ools1Click); });
    for (QWidget* w :
         {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit4), static_cast<QWidget*>(Edit5),
          static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
          static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)}) {
        w->installEventFilter(this);
    }
    session_.SetNetworkOptions(this);
    Handle(&TForm2::FormCreate);
}

TForm2::~TForm2() {
    // Workers that wait for this thread are released first, then every thread is joined: a
    // peer that holds its connection open is cut off.
    handover_.Close();
    receiver_->Shutdown();
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    session_.SetNetworkOptions(nullptr);
    session_.MainWindow().Entry(MainWindowPort::MenuEntry::Network).disconnect(this);
}

void TForm2::BuildControls() {
    Bevel1 = Place(new QFrame(this), "Bevel1", 8, 8, 419, 421);
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);

    GroupBox1 = Group(Bevel1, "GroupBox1", tr("接收器"), 8, 8, 403, 121);
    Label1 = Caption(GroupBox1, "Label1", tr("本地 IP :"), 16, 28, 64);
    Label5 = Place(new QLabel(QStringLiteral("127.0.0.1"), GroupBox1), "Label5", 84, 28, 150, 13);
    Label5->setAutoFillBackground(true);
    SetProgramColours(Label5, QColor(Qt::blue), ProgramTextBackground());
    Label2 = Caption(GroupBox1, "Label2", tr("端口 :"), 16, 60, 64);
    Edit3 = LabelledField(GroupBox1, "Edit3", "1001", Label2, 84, 56, 65);
    BitBtn1 = Button(GroupBox1, "BitBtn1", QStringLiteral("Off"), 290, 24, 89, 33);
    SetOkLook(false);
    CheckBox1 = Place(new QCheckBox(tr("自动播放"), GroupBox1), "CheckBox1", 16, 92, 120, 17);
    CheckBox2 = Place(new QCheckBox(tr("隐藏消息文本"), GroupBox1), "CheckBox2", 150, 92, 140, 17);

    GroupBox2 = Group(Bevel1, "GroupBox2", tr("发报"), 8, 137, 403, 276);
    Label3 = Caption(GroupBox2, "Label3", tr("远程 IP  :"), 16, 28, 64);
    Edit4 = LabelledField(GroupBox2, "Edit4", "", Label3, 84, 24, 180);
    Label4 = Caption(GroupBox2, "Label4", tr("端口 :"), 16, 60, 64);
    Edit5 = LabelledField(GroupBox2, "Edit5", "1001", Label4, 84, 56, 65);
    BitBtn2 = Button(GroupBox2, "BitBtn2", tr("发送"), 290, 24, 89, 33);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    Memo1 = Place(new QPlainTextEdit(GroupBox2), "Memo1", 16, 92, 371, 168);
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(GroupBox2->title());
    // The two port fields are named for what they are, by their groups: the receiver's port
    // and the sender's (their labels read the same).
    Edit3->setAccessibleName(tr("%1端口").arg(GroupBox1->title()));
    Edit5->setAccessibleName(tr("%1端口").arg(GroupBox2->title()));

    for (QLabel* label : {Label1, Label2, Label3, Label4}) FitCaption(label);
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{CheckBox1, CheckBox2, BitBtn2}) {
        FitButtonCaption(b);
    }

    setTabOrder(Edit3, BitBtn1);
    setTabOrder(BitBtn1, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, Edit4);
    setTabOrder(Edit4, Edit5);
    setTabOrder(Edit5, BitBtn2);
    setTabOrder(BitBtn2, Memo1);
}

void TForm2::Post(UiHandover::Work work, bool received) {
    // The work waits in a queue of our own; Qt's event carries only the wake-up, so what passes
    // between the threads is guarded by this mutex alone. Dropped by Qt if the window is gone.
    bool wake = false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back({std::move(work), received});
        ++postedCount_;
        wake = !wakeQueued_;
        wakeQueued_ = true;
    }
    if (wake) QMetaObject::invokeMethod(this, &TForm2::RunPosted, Qt::QueuedConnection);
}

TForm2::PostedCounts TForm2::PostedWork() {
    std::lock_guard lock(postedMutex_);
    return {postedCount_, posted_.size()};
}

void TForm2::RunPosted() {
    // Workers post again as soon as their last change has been made. What they post while this
    // runs waits for the next turn of the event loop, behind the user's input and the painting
    // that are due, so that the window answers while floods arrive.
    std::size_t count = 0;
    {
        std::lock_guard lock(postedMutex_);
        count = posted_.size();
    }
    // Every received line writes the main window's count; the field is set once this turn. It is
    // held while the received changes are made and set before any other work runs (a failure's
    // box comes with the count of the text as it stands) and when the turn ends.
    MainWindowPort& panel = session_.MainWindow();
    for (; count > 0; --count) {
        Posted next;
        {
            std::lock_guard lock(postedMutex_);
            next = std::move(posted_.front());
            posted_.pop_front();
        }
        if (next.received) {
            panel.HoldCount();
        } else {
            panel.ReleaseCount();
        }
        session_.Dispatcher().RunBetweenSteps(std::move(next.work));
    }
    panel.ReleaseCount();
    bool more = false;
    {
        std::lock_guard lock(postedMutex_);
        more = wakeQueued_ = !posted_.empty();
    }
    if (more) QMetaObject::invokeMethod(this, &TForm2::RunPosted, Qt::QueuedConnection);
}

void TForm2::SetOkLook(bool ok) {
    okLook_ = ok;
    BitBtn1->setText(ok ? QStringLiteral("On") : QStringLiteral("Off"));
    BitBtn1->setIcon(
        style()->standardIcon(ok ? QStyle::SP_DialogOkButton : QStyle::SP_DialogCancelButton));
}

void TForm2::Handle(void (TForm2::*handler)()) {
    // None of this window's handlers keys: they are not steps, and their boxes hold no timer.
    session_.Dispatcher().RunHandler([this, handler] { (this->*handler)(); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // The switch's looks carry the window's button roles: with the cancel look it is the cancel
    // button (Esc), with the OK look the default button (Enter, from a field or a check box).
    // Enter on a button clicks that button. The message box keeps both keys for itself.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (key == Qt::Key_Escape && !okLook_) {
            BitBtn1->click();
            return true;
        }
        if (IsEnter(key) && button) {
            button->click();
            return true;
        }
        if (IsEnter(key) && okLook_) {
            BitBtn1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CentreAtFirstShow(*this, *event, placed_, session_.MainWindow().Window());
}

void TForm2::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) Handle(&TForm2::FormHide);
}

// The handlers.

void TForm2::FormCreate() {
    Label5->setText(QString::fromStdString(LocalIpv4Address()));
    FitCaption(Label5);  // as tall as its text
}

void TForm2::ools1Click() {
    if (!isVisible()) show();
}

void TForm2::BitBtn1Click() {
    if (!okLook_) {
        SetOkLook(true);
        const std::uint16_t port = PortFromField(Edit3->text().toStdString());
        try {
            receiver_->Listen(port);
        } catch (...) {
            SetOkLook(false);  // a receiver that does not listen is not on
            throw;
        }
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(true);
        session_.MainWindow().SetPracticeTextColour(Colour::Cream);
    } else {
        SetOkLook(false);
        receiver_->StopListening();
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        session_.MainWindow().SetPracticeTextColour(Colour::Black);
    }
}

void TForm2::BitBtn2Click() {
    const std::uint16_t port = PortFromField(Edit5->text().toStdString());
    const std::string host = Edit4->text().toStdString();
    const std::string message = MessageBytes(TextAsHeld(*Memo1).toStdU32String());
    // The send runs on the sender's thread; the button waits for its end, so that a second
    // message never goes out while the first is on its way.
    const bool started = sender_.Start(
        host, port, message, limits_.sender, [this](bool sent, const UiText& failure) {
            Post([this, sent, failure] { SendEnded(sent, failure); });
        });
    if (!started) throw KeylarkError(Tr("TForm2", "消息未发送：上一条消息还在发送"));
    BitBtn2->setEnabled(false);
}

void TForm2::SendEnded(bool sent, const UiText& failure) {
    BitBtn2->setEnabled(true);
    if (!sent) throw KeylarkError(failure);
}

void TForm2::FormHide() {
    session_.MainWindow().SetPracticeTextColour(Colour::Black);
}

void TForm2::ApplyChange(const TextChange& change) {
    MainWindowPort& text = session_.MainWindow();
    switch (change.kind) {
        case TextChange::Kind::Clear:
            text.ClearPracticeText();
            break;
        case TextChange::Kind::AppendLines:
            // The count field that each line writes is set once a turn (RunPosted).
            text.AppendReceivedLines(change.lines);
            break;
        case TextChange::Kind::DropLastBreak:
            text.EndReceivedMessage(LengthAtMessageEnd(text.PracticeText().Codes()));
            break;
    }
}

}  // namespace keylark
