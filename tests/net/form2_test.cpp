// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The network window as the user meets it, with the main window beside it: its controls, the
// receiver switch and its keys, messages arriving over loopback TCP into the practice text, the
// sender, and closing while peers and workers are still busy.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keying/null_ports.h"
#include "keying/text8.h"
#include "net/socket_names.h"
#include "net/unit2.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/net/loopback_peer.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recording_output.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using namespace keylark::testing;

namespace {

// A listening socket of the test itself, for what the sender puts on the wire.
class WireCatcher {
  public:
    WireCatcher() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(fd_, 5);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~WireCatcher() { close(fd_); }
    std::uint16_t Port() const { return port_; }
    // Whether a connection waits to be taken, within timeoutMs.
    bool Pending(int timeoutMs) const {
        pollfd wait{fd_, POLLIN, 0};
        return poll(&wait, 1, timeoutMs) > 0;
    }
    // The bytes of the next connection, up to its end.
    std::string Take() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return "<no connection>";
        std::string bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, n);
        close(c);
        return bytes;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// How long the window may go without answering while a send or a message is under way [ms].
constexpr qint64 kAnswerMs = 250;
// How much longer work of its own takes the program in a sanitizer build (an 18 MB send is
// prepared and written some seconds slower under ThreadSanitizer), for the bounds that hold
// work of the program's own besides a timeout.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kSlowBuild = 3;
#else
constexpr qint64 kSlowBuild = 1;
#endif

// Runs the event loop while `busy` holds (for at most timeoutMs) and returns the longest time it
// went without a turn [ms]: how long the window left the user without an answer.
qint64 LongestPauseWhile(const std::function<bool()>& busy, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;  // a turn of the event loop at least every 5 ms when nothing holds it
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(5);
    while (busy() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::max(longest, clock.elapsed() - last);
}

// `lines` lines of 60 characters, the last one without a line break.
QString Lines(int lines) {
    QString text;
    text.reserve(lines * 61);
    for (int k = 0; k < lines; ++k) {
        if (k > 0) text += QLatin1Char('\n');
        text += QStringLiteral("%1 ").arg(k, 6, 10, QLatin1Char('0'));
        text += QString(53, QChar(u'a' + k % 26));
    }
    return text;
}

void SendAndClose(std::uint16_t port, const std::string& bytes) {
    const int fd = ConnectLoopback(port);
    QVERIFY(fd >= 0);
    QVERIFY(SendAll(fd, bytes));
    shutdown(fd, SHUT_WR);
    close(fd);
}

// Waits, without turning this thread's event loop, until the condition holds (for at most
// timeoutMs); the condition's last value.
bool WaitWithoutTurning(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the main window's count field reads for a practice text of `length` characters.
QString CountText(int length) {
    return QString::fromUtf8("字符: ") + QString::number(length);
}

// Watches the network window's turns of received work (each a queued call to the window) and
// the writes of the main window's count field.
class TurnWatch : public QObject {
  public:
    struct Turn {
        int lengthBefore = 0;  // of the practice text, as the turn begins
        int sets = 0;          // of the count field's text
        int lengthAtSet = -1;  // of the practice text, at the last set
    };

    TurnWatch(TForm1& form1, TForm2& form2) : form1_(form1), form2_(form2) {
        form2_.installEventFilter(this);
        connect(form1_.Edit5, &QLineEdit::textChanged, this, [this] {
            if (turns.empty()) return;
            ++turns.back().sets;
            turns.back().lengthAtSet = form1_.Memo1->View().Length();
        });
    }
    ~TurnWatch() override { form2_.removeEventFilter(this); }

    std::vector<Turn> turns;
    // Turns that began with a count that did not match the text (once the text held a line).
    QStringList stale;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form2_ && event->type() == QEvent::MetaCall) {
            const int length = form1_.Memo1->View().Length();
            if (length > 0 && form1_.Edit5->text() != CountText(length)) {
                stale << form1_.Edit5->text() + QStringLiteral(" at ") + QString::number(length);
            }
            turns.push_back({length});
        }
        return false;
    }

  private:
    TForm1& form1_;
    TForm2& form2_;
};

}  // namespace

class Form2Test : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startState();
    void menuShowsTheWindowWithoutMovingIt();
    void switchOnAndOff();
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void listenFailuresLeaveTheSwitchOff();
    void messageReplacesThePracticeTextAndAutoPlays();
    void emptyMessageRaisesNoTextChange();
    void textChangeWaitsWhileAStepsMessageBoxIsOpen();
    void twoPeersAtOnceLoseNoCharacter();
    void countIsSetOnceATurnWhileLinesArrive();
    void aBoxAfterReceivedLinesOpensWithTheirCount();
    void senderPutsLatin1OnTheWireByteForByte();
    void twoWindowsExchangeLatin1Text();
    void textPastLatin1IsNotSent();
    void sendingLeavesTheWindowAnswering_data();
    void sendingLeavesTheWindowAnswering();
    void aLargeMessageToItsOwnReceiverArrivesWhole();
    void whatABoundCutsIsSaidOnce_data();
    void whatABoundCutsIsSaidOnce();
    void slowPeersGiveWayAndThatIsSaidOnce();
    void failedSendsAreReported_data();
    void failedSendsAreReported();
    void closesPromptlyWhilePeersAndWorkersWait();

  private:
    TForm1& F1() { return *form1_; }
    TForm2& F2() { return *form2_; }
    void SwitchOn() {
        F2().Edit3->setText(QString::number(FreePort()));
        F2().BitBtn1->click();
        QVERIFY(F2().TcpServer1().Listening());
    }
    std::uint16_t Port() { return F2().TcpServer1().ListeningPort(); }
    // Keys the practice text with a sample rate field that holds no number: the step that plays
    // the first tone fails, and its error box is open while that step still counts as running.
    void RaiseAStepsErrorBox() {
        F1().Edit8->setText(QStringLiteral("x"));
        F1().Button1->click();
    }

    std::unique_ptr<RecordingDevice> device_;
    std::unique_ptr<AudioOutput> audio_;
    SilentSpeech speech_;
    std::unique_ptr<KeyingSession> session_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    QStringList boxes_;
    QStringList countsAtBoxes_;  // what the main window's count field read as each box opened
};

void Form2Test::init() {
    boxes_.clear();
    countsAtBoxes_.clear();
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_ << box.text();
        if (form1_) countsAtBoxes_ << form1_->Edit5->text();
        box.done(QMessageBox::Ok);
    });
    device_ = std::make_unique<RecordingDevice>(SteadyTime());
    audio_ = testing::RecordingOutput(*device_);
    session_ = std::make_unique<KeyingSession>(*audio_, speech_);
    form1_ = std::make_unique<TForm1>(*session_);
    form2_ = std::make_unique<TForm2>(*session_);
    form1_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form1_.get()));
}

void Form2Test::cleanup() {
    form2_.reset();
    // Closed as the user closes it: the character being heard ends with a fade, so the stream
    // plays out and closes before the device goes (a stop lets a character play on for seconds).
    if (form1_) form1_->close();
    form1_.reset();
    session_.reset();
    audio_.reset();
    device_.reset();
    MessageBox::SetOpenHook({});
}

void Form2Test::startState() {
    TForm2& f = F2();
    QVERIFY(!f.isVisible());
    QCOMPARE(f.windowTitle(), QString::fromUtf8("网络连通"));
    QCOMPARE(f.size(), QSize(435, 437));
    QCOMPARE(f.GroupBox1->title(), QString::fromUtf8("接收器"));
    QCOMPARE(f.GroupBox2->title(), QString::fromUtf8("发报"));
    QCOMPARE(f.Bevel1->findChildren<QGroupBox*>().size(), 2);

    struct Field {
        QLineEdit* edit;
        QLabel* label;
        const char* caption;
        const char* text;
        const char* name;  // for a screen reader: the two port fields say whose port they are
    };
    for (const Field& c : {Field{f.Edit3, f.Label2, "端口 :", "1001", "接收器端口"},
                           Field{f.Edit4, f.Label3, "远程 IP  :", "", "远程 IP  :"},
                           Field{f.Edit5, f.Label4, "端口 :", "1001", "发报端口"}}) {
        QCOMPARE(c.label->text(), QString::fromUtf8(c.caption));
        QCOMPARE(c.edit->text(), QString::fromUtf8(c.text));
        QCOMPARE(QAccessible::queryAccessibleInterface(c.edit)->text(QAccessible::Name),
                 QString::fromUtf8(c.name));
    }
    QCOMPARE(f.Label1->text(), QString::fromUtf8("本地 IP :"));
    QCOMPARE(f.Label5->text(), QString::fromStdString(LocalIpv4Address()));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(f.Label5->text())
                .hasMatch());
    QCOMPARE(f.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));

    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Off"));
    QVERIFY(!f.BitBtn1->icon().isNull());
    QCOMPARE(QAccessible::queryAccessibleInterface(f.BitBtn1)->text(QAccessible::Name),
             QStringLiteral("Off"));
    QCOMPARE(f.BitBtn2->text(), QString::fromUtf8("发送"));
    QVERIFY(!f.BitBtn2->icon().isNull());
    QCOMPARE(f.CheckBox1->text(), QString::fromUtf8("自动播放"));
    QCOMPARE(f.CheckBox2->text(), QString::fromUtf8("隐藏消息文本"));
    QVERIFY(!f.CheckBox1->isChecked() && !f.CheckBox2->isChecked());
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QVERIFY(!f.ReceiverOn() && !f.TcpServer1().Listening());
}

void Form2Test::menuShowsTheWindowWithoutMovingIt() {
    TForm2& f = F2();
    F1().ools1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.isVisible());
    QVERIFY((f.frameGeometry().center() - F1().frameGeometry().center()).manhattanLength() <= 2);

    f.move(20, 30);
    const QPoint left = f.pos();
    F1().ools1->trigger();  // visible already: nothing changes
    QCOMPARE(f.pos(), left);
    f.hide();
    F1().ools1->trigger();
    QVERIFY(f.isVisible());
    QCOMPARE(f.pos(), left);  // where it was left, not centred again
}

void Form2Test::switchOnAndOff() {
    TForm2& f = F2();
    SwitchOn();
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("On"));
    QVERIFY(f.ReceiverOn() && f.CheckBox1->isChecked() && f.CheckBox2->isChecked());
    QCOMPARE(F1().Memo1->FontColour(), Colour::Cream);
    const QImage onLook = f.BitBtn1->icon().pixmap(16).toImage();

    // Hiding the window restores the text colour and leaves the receiver on.
    F1().ools1->trigger();
    f.hide();
    QCOMPARE(F1().Memo1->FontColour(), Colour::Black);
    QVERIFY(f.TcpServer1().Listening());

    f.BitBtn1->click();
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Off"));
    QVERIFY(f.BitBtn1->icon().pixmap(16).toImage() != onLook);
    QVERIFY(!f.ReceiverOn() && !f.CheckBox1->isChecked() && !f.CheckBox2->isChecked());
    QVERIFY(!f.TcpServer1().Listening());
    QCOMPARE(F1().Memo1->FontColour(), Colour::Black);
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::keysOfTheWindow_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onBefore");
    QTest::addColumn<bool>("onAfter");
    const int esc = Qt::Key_Escape, enter = Qt::Key_Return;
    QTest::newRow("Esc in the port field switches on") << "Edit3" << esc << false << true;
    QTest::newRow("Esc on a check box switches on") << "CheckBox1" << esc << false << true;
    QTest::newRow("Esc on the send button switches on") << "BitBtn2" << esc << false << true;
    QTest::newRow("Esc while on does nothing") << "Edit3" << esc << true << true;
    QTest::newRow("Enter in a field switches off") << "Edit4" << enter << true << false;
    QTest::newRow("Enter on a check box switches off") << "CheckBox2" << enter << true << false;
    QTest::newRow("Enter while off does nothing") << "Edit5" << enter << false << false;
    QTest::newRow("Enter on the switch clicks it") << "BitBtn1" << enter << false << true;
    QTest::newRow("the message box keeps Esc") << "Memo1" << esc << false << false;
    QTest::newRow("the message box keeps Enter") << "Memo1" << enter << true << true;
}

void Form2Test::keysOfTheWindow() {
    QFETCH(QString, widget);
    QFETCH(int, key);
    QFETCH(bool, onBefore);
    QFETCH(bool, onAfter);
    TForm2& f = F2();
    f.Edit3->setText(QString::number(FreePort()));
    if (onBefore) f.BitBtn1->click();
    QCOMPARE(f.ReceiverOn(), onBefore);
    F1().ools1->trigger();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto* target = f.findChild<QWidget*>(widget);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCOMPARE(f.ReceiverOn(), onAfter);
    QCOMPARE(f.TcpServer1().Listening(), onAfter);
    if (widget == "Memo1" && key == Qt::Key_Return) QCOMPARE(f.Memo1->toPlainText(), "\n");
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::listenFailuresLeaveTheSwitchOff() {
    TForm2& f = F2();
    WireCatcher busy;  // holds a port
    f.Edit3->setText(QString::number(busy.Port()));
    f.BitBtn1->click();
    QCOMPARE(boxes_, QStringList{MessageBox::ErrorText(QString::fromUtf8("接收器未打开：端口 ") +
                                                       QString::number(busy.Port()) +
                                                       QString::fromUtf8(" 已被占用"))});
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Off"));
    QVERIFY(!f.CheckBox1->isChecked() && !f.CheckBox2->isChecked());
    QVERIFY(F1().Memo1->FontColour() != Colour::Cream);

    // A port that is no number: the switch has turned, nothing else happened.
    boxes_.clear();
    f.Edit3->setText(QStringLiteral("abc"));
    f.BitBtn1->click();
    QCOMPARE(boxes_, QStringList{QString::fromUtf8("'abc' 不是有效的整数值.")});
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("On"));
    QVERIFY(!f.TcpServer1().Listening());
    QVERIFY(!f.CheckBox1->isChecked() && !f.CheckBox2->isChecked());
    f.BitBtn1->click();
    QCOMPARE(f.BitBtn1->text(), QStringLiteral("Off"));
    QCOMPARE(boxes_.size(), 1);
}

void Form2Test::messageReplacesThePracticeTextAndAutoPlays() {
    using Clock = std::chrono::steady_clock;
    SwitchOn();
    F1().Memo1->SetText(U"old text");
    // When the main window's count field reads the replay count (set as playback starts, before
    // the step blocks for its first character).
    Clock::time_point firstLine{}, replay{};
    // Every change of the text shows its count at once.
    connect(F1().Edit5, &QLineEdit::textChanged, this, [&](const QString& text) {
        if (firstLine == Clock::time_point{} && !F1().Memo1->toPlainText().isEmpty()) {
            firstLine = Clock::now();
        }
        if (text == QString::fromUtf8("重读字符:    6")) replay = Clock::now();
    });
    SendAndClose(Port(), "cq\r\nde\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(F1().Memo1->toPlainText(), QStringLiteral("cq\nde"), 5000);
    QCOMPARE(F1().Edit5->text(), QString::fromUtf8("字符: 6"));
    QCOMPARE(F1().Memo1->FontColour(), Colour::White);
    QVERIFY(F1().Timer4->Enabled());

    // About a second after the first line, playback starts over from the first character (the
    // timers count on the sound's time line, not on the wall clock); the replay count shows when
    // that character's step begins to be heard, with its character gap: the output's lead
    // (150 ms) later.
    QTRY_VERIFY_WITH_TIMEOUT(replay != Clock::time_point{}, 5000);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(replay - firstLine);
    QVERIFY2(waited >= std::chrono::milliseconds(1050) && waited < std::chrono::milliseconds(1450),
             qPrintable(QString::number(waited.count())));
    QVERIFY(F1().Sequencer().Running);
    F1().Button9->click();  // stop
    disconnect(F1().Edit5, nullptr, this, nullptr);
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::emptyMessageRaisesNoTextChange() {
    SwitchOn();
    F1().Memo1->SetText(U"abc");
    QCOMPARE(F1().Edit5->text(), QString::fromUtf8("字符: 3"));
    F1().Timer4->SetEnabled(false);
    for (const std::string& message : {std::string("\r\n"), std::string()}) {
        F1().Memo1->SetText(U"abc");
        F1().Timer4->SetEnabled(false);
        const int fd = ConnectLoopback(Port());
        QVERIFY(fd >= 0);
        QVERIFY(SendAll(fd, message));
        shutdown(fd, SHUT_WR);
        // The receiver closes the connection once every change of its message has been made.
        QTRY_COMPARE_WITH_TIMEOUT(WaitClosed(fd, 20), Closed::InOrder, 5000);
        close(fd);
        QVERIFY(F1().Memo1->toPlainText().isEmpty());
        QCOMPARE(F1().Edit5->text(), QString::fromUtf8("字符: 3"));
        QVERIFY(!F1().Timer4->Enabled());
    }
}

void Form2Test::twoPeersAtOnceLoseNoCharacter() {
    // Two peers with three lines each, fired at the same moment, again and again: every line of
    // both arrives whole, in the order its peer sent it (the two may interleave).
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    const std::vector<std::string> sent[] = {{"aaaa0", "aaaa1", "aaaa2"},
                                             {"bbbb0", "bbbb1", "bbbb2"}};
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        for (int& fd : fds) {  // each accepted (its text emptied) before the two fire
            F1().Memo1->SetText(U"x");
            fd = ConnectLoopback(Port());
            QVERIFY(fd >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(F1().Memo1->View().Length() == 0, 5000);
        }
        std::thread peers[2];
        std::atomic<int> closed{0};
        for (int k = 0; k < 2; ++k) {
            peers[k] = std::thread([&, k] {
                for (const std::string& line : sent[k]) SendAll(fds[k], line + "\r\n");
                shutdown(fds[k], SHUT_WR);
                WaitClosed(fds[k], 5000);
                close(fds[k]);
                ++closed;
            });
        }
        // Both messages have ended (the receiver closes a connection after its end) before the
        // practice text is read.
        QTRY_COMPARE_WITH_TIMEOUT(closed.load(), 2, 10000);
        for (std::thread& peer : peers) peer.join();
        const QStringList lines = F1().Memo1->toPlainText().split(QLatin1Char('\n'));
        for (const auto& own : sent) {
            QStringList order;
            for (const QString& line : lines) {
                if (line.at(0) == QLatin1Char(own[0][0])) order << line;
            }
            QStringList expected;
            for (const std::string& line : own) expected << QString::fromStdString(line);
            QCOMPARE(order, expected);
        }
    }
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::countIsSetOnceATurnWhileLinesArrive() {
    // Five peers send 120 short lines each while the window's thread is busy, so that their lines
    // are made in few turns, up to 600 in one. Each line is a change of its own, but the count
    // field is set at most once a turn, and every turn after finds it reading the text's length.
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    constexpr int kPeers = 5;
    constexpr int kLines = 120;  // "ab" and the line break: 480 bytes, one receive
    std::string message;
    for (int k = 0; k < kLines; ++k) message += "ab\r\n";
    int fds[kPeers];
    for (int& fd : fds) {  // each accepted (its text emptied) before any sends
        F1().Memo1->SetText(U"x");
        fd = ConnectLoopback(Port());
        QVERIFY(fd >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(F1().Memo1->View().Length() == 0, 5000);
    }
    TurnWatch watch(F1(), F2());
    const std::size_t posted = F2().PostedWork().posted;
    for (const int fd : fds) {
        QVERIFY(SendAll(fd, message));
        shutdown(fd, SHUT_WR);
    }
    // The workers read their lines and hand them over (each its one receive) while this thread
    // does not turn.
    QVERIFY(WaitWithoutTurning(
        [&] { return F2().PostedWork().posted == posted + static_cast<std::size_t>(kPeers); },
        10000));
    // Each connection is closed once its last change has been made, in a turn that has ended.
    for (const int fd : fds) {
        QTRY_COMPARE_WITH_TIMEOUT(WaitClosed(fd, 20), Closed::InOrder, 10000);
        close(fd);
    }

    const int length = F1().Memo1->View().Length();
    QCOMPARE(length, kPeers * kLines * 4 - 2);
    QCOMPARE(F1().Edit5->text(), CountText(length));
    QCOMPARE(F1().Sequencer().TextLength, length);
    QVERIFY2(watch.stale.isEmpty(), qPrintable(watch.stale.join(QStringLiteral(", "))));
    int most = 0;  // lines made in one turn
    for (const TurnWatch::Turn& turn : watch.turns) {
        QVERIFY2(turn.sets <= 1, qPrintable(QString::number(turn.sets)));
        if (turn.sets == 1) most = std::max(most, (turn.lengthAtSet - turn.lengthBefore) / 4);
    }
    QVERIFY2(most >= kLines, qPrintable(QString::number(most)));
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::aBoxAfterReceivedLinesOpensWithTheirCount() {
    // A send's failure that comes in the same turn as received lines, behind them: its box opens
    // with the count of the text as it stands, not the count from before the turn.
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    F1().Memo1->SetText(U"x");
    const int fd = ConnectLoopback(Port());
    QVERIFY(fd >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(F1().Memo1->View().Length() == 0, 5000);  // accepted
    const std::size_t posted = F2().PostedWork().posted;
    QVERIFY(SendAll(fd, "cq\r\nde\r\n"));
    // The worker hands the two lines over and waits; then the send fails at once (nothing
    // listens on its port), while this thread still does not turn.
    QVERIFY(WaitWithoutTurning([&] { return F2().PostedWork().posted == posted + 1; }, 10000));
    F2().Memo1->setPlainText(QStringLiteral("x"));
    F2().Edit4->setText(QStringLiteral("127.0.0.1"));
    F2().Edit5->setText(QString::number(FreePort()));
    F2().BitBtn2->click();
    QVERIFY(WaitWithoutTurning([&] { return F2().PostedWork().posted == posted + 2; }, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 5000);
    QVERIFY2(boxes_[0].contains(QString::fromUtf8("无法连接")), qPrintable(boxes_[0]));
    QCOMPARE(countsAtBoxes_[0], CountText(8));  // "cq", "de", each with its line break
    close(fd);                                  // the message ends: its last line break goes
    QTRY_COMPARE_WITH_TIMEOUT(F1().Edit5->text(), CountText(6), 5000);
    QCOMPARE(F1().Memo1->toPlainText(), QStringLiteral("cq\nde"));
}

void Form2Test::textChangeWaitsWhileAStepsMessageBoxIsOpen() {
    SwitchOn();
    F1().Memo1->SetText(U"zz");
    QString whileOpen;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        boxes_ << box.text();
        if (boxes_.size() > 1) return box.done(QMessageBox::Ok);  // a later start's box
        const std::size_t posted = F2().PostedWork().posted;
        SendAndClose(Port(), "cq\r\n");
        // The worker has handed the text's emptying over and waits; a turn of this thread has
        // taken it, and it waits for the box.
        QTRY_VERIFY_WITH_TIMEOUT(
            F2().PostedWork().posted > posted && F2().PostedWork().waiting == 0, 5000);
        whileOpen = F1().Memo1->toPlainText();
        box.done(QMessageBox::Ok);
    });
    RaiseAStepsErrorBox();
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 5000);
    QCOMPARE(whileOpen, QStringLiteral("zz"));
    QTRY_COMPARE_WITH_TIMEOUT(F1().Memo1->toPlainText(), QStringLiteral("cq"), 5000);
}

void Form2Test::senderPutsLatin1OnTheWireByteForByte() {
    TForm2& f = F2();
    QString text;
    for (int c = 1; c <= 0xFF; ++c) {
        if (c != '\r' && c != '\n') text += QChar(c);
    }
    text += QStringLiteral("\nsecond line");
    std::string expected;
    for (int c = 1; c <= 0xFF; ++c) {
        if (c != '\r' && c != '\n') expected += static_cast<char>(c);
    }
    expected += "\r\nsecond line\r\n";
    for (const char* host : {"127.0.0.1", "localhost"}) {
        WireCatcher catcher;
        f.Memo1->setPlainText(text);
        f.Edit4->setText(QString::fromLatin1(host));
        f.Edit5->setText(QString::number(catcher.Port()));
        f.BitBtn2->click();
        // The send runs on its own thread: the button waits for its end.
        QVERIFY(!f.BitBtn2->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(f.BitBtn2->isEnabled(), 5000);
        QCOMPARE(catcher.Take(), expected);
    }
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::twoWindowsExchangeLatin1Text() {
    // This program's sender to its own receiver: a Latin-1 text arrives as it was sent.
    TForm2& f = F2();
    SwitchOn();
    QString text = QString::fromUtf8("cq cq de dl1abc: ÅÆØ åæø äöü ß é ½ ¿ ÿ\t~\x7f\u00a0\x01");
    text += QStringLiteral("\nline two");
    f.Memo1->setPlainText(text);
    f.Edit4->setText(QStringLiteral("127.0.0.1"));
    f.Edit5->setText(QString::number(Port()));
    f.BitBtn2->click();
    QTRY_COMPARE_WITH_TIMEOUT(F1().Memo1->toPlainText(), text, 5000);
    QCOMPARE(F1().Edit5->text(), CountText(Length8(text.toStdU32String())));
    QVERIFY(boxes_.isEmpty());
}

void Form2Test::textPastLatin1IsNotSent() {
    // Nothing goes on the wire: the peer sees no connection at all.
    TForm2& f = F2();
    WireCatcher catcher;
    f.Memo1->setPlainText(QString::fromUtf8("cq\n中文"));
    f.Edit4->setText(QStringLiteral("127.0.0.1"));
    f.Edit5->setText(QString::number(catcher.Port()));
    f.BitBtn2->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 5000);
    QCOMPARE(
        boxes_[0],
        QString::fromUtf8("消息未发送：第 2 行第 1 个字符 “中” (U+4E2D) 不是 8 位文本，无法发送."));
    QVERIFY(!catcher.Pending(300));
}

void Form2Test::sendingLeavesTheWindowAnswering_data() {
    QTest::addColumn<QString>("peer");
    QTest::newRow("a name whose resolver never answers") << "unanswered name";
    QTest::newRow("a peer that never reads") << "never reads";
}

void Form2Test::sendingLeavesTheWindowAnswering() {
    // The send runs off the window's thread: the window answers within 100 ms throughout, a
    // second send is not started meanwhile, and the box says how the send ended, within its
    // bound.
    QFETCH(QString, peer);
    TForm2& f = F2();
    int hole = -1;
    WireCatcher catcher;  // accepts nothing itself until the end: its queue holds the connection
    QString expected;
    if (peer == "unanswered name") {
        // In a network of its own whose name server, on 127.0.0.1:53, takes every query and
        // answers none (tests/net/unanswered_dns.sh).
        if (qEnvironmentVariableIsEmpty("KEYLARK_UNANSWERED_DNS")) {
            QSKIP("needs a private network whose name server never answers: unanswered_dns.sh");
        }
        hole = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(53);
        QVERIFY(bind(hole, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0);
        f.Memo1->setPlainText(QStringLiteral("cq"));
        f.Edit4->setText(QStringLiteral("peer.keylark.test"));
        f.Edit5->setText(QStringLiteral("1001"));
        expected = QString::fromUtf8("消息未发送：查找主机 peer.keylark.test 超时");
    } else {
        f.Memo1->setPlainText(Lines(300000));  // 18 MB, more than the connection's buffers hold
        f.Edit4->setText(QStringLiteral("127.0.0.1"));
        f.Edit5->setText(QString::number(catcher.Port()));
        expected = QString::fromUtf8("消息只发送了一部分（");
    }
    QElapsedTimer clock;
    clock.start();
    f.BitBtn2->click();
    QVERIFY(!f.BitBtn2->isEnabled());
    f.BitBtn2->click();  // no second send while the first is on its way
    // Until the send has ended (the box that says so opens after that).
    const qint64 pause = LongestPauseWhile([&] { return !f.BitBtn2->isEnabled(); }, 20000);
    const qint64 took = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 5000);
    QVERIFY2(boxes_[0].startsWith(expected), qPrintable(boxes_[0]));
    // The window takes a few ms a turn (printed below); the bound leaves room for a machine
    // busy with other work, and still catches a send that holds the window for its length.
    QVERIFY2(pause < kAnswerMs, qPrintable(QString::number(pause)));
    // The 5 s bound, and the time to prepare and write what the connection takes before it.
    QVERIFY2(took > 4500 && took < 5000 + 3000 * kSlowBuild, qPrintable(QString::number(took)));
    QVERIFY(f.BitBtn2->isEnabled());
    if (hole >= 0) close(hole);
    qInfo("longest pause of the window %lld ms; the box after %lld ms: %s", pause, took,
          qPrintable(boxes_[0]));
}

void Form2Test::aLargeMessageToItsOwnReceiverArrivesWhole() {
    // 6 MB from this window's sender to its own receiver: all of it arrives, nothing is said,
    // and the window answers meanwhile.
    TForm2& f = F2();
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    const QString text = Lines(100000);
    f.Memo1->setPlainText(text);
    f.Edit4->setText(QStringLiteral("127.0.0.1"));
    f.Edit5->setText(QString::number(Port()));
    const std::int32_t length8 = Length8(text.toStdU32String());
    f.BitBtn2->click();
    // While it arrives, up to its last line (the end of the message then takes off the last
    // line break, with one pass over the whole text).
    const qint64 pause =
        LongestPauseWhile([&] { return F1().Memo1->View().Length() < length8 + 2; }, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(f.BitBtn2->isEnabled() && F1().Memo1->View().Length() == length8,
                             10000);
    QCOMPARE(F1().Memo1->View().Length(), length8);
    QVERIFY(F1().Memo1->toPlainText() == text);
    QTest::qWait(50);
    QVERIFY(boxes_.isEmpty());
    // The window takes a few ms a turn (printed below); the bound leaves room for a machine
    // busy with other work, and still catches a send that holds the window for its length.
    QVERIFY2(pause < kAnswerMs, qPrintable(QString::number(pause)));
    qInfo("longest pause of the window while the message arrived: %lld ms", pause);
}

void Form2Test::whatABoundCutsIsSaidOnce_data() {
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("bytes");      // each
    QTest::addColumn<int>("lineBytes");  // 0: no line break
    QTest::addColumn<int>("kept");       // about
    // The text's bound is 256 KiB, one connection's 128 KiB.
    QTest::newRow("ten peers at once, the bound of the whole")
        << 10 << 64 * 1024 << 60 << 256 * 1024;
    QTest::newRow("one peer, its own bound") << 1 << 200 * 1024 << 0 << 128 * 1024;
}

void Form2Test::whatABoundCutsIsSaidOnce() {
    // The box names the length the text kept, which the count field shows as the box opens, and
    // comes once.
    QFETCH(int, peers);
    QFETCH(int, bytes);
    QFETCH(int, lineBytes);
    QFETCH(int, kept);
    TForm2::Limits limits;
    limits.receiver.maxTextBytes = 256 * 1024;
    limits.receiver.maxMessageBytes = 128 * 1024;
    form2_.reset();
    form2_ = std::make_unique<TForm2>(*session_, limits);
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    const std::uint16_t port = Port();
    const std::size_t posted = F2().PostedWork().posted;
    std::thread flood([&] {
        const auto line = static_cast<std::size_t>(lineBytes > 0 ? lineBytes : bytes + 2);
        // Every peer has been accepted (its text emptying handed over) before they send.
        FloodAtOnce(port, peers, static_cast<std::size_t>(bytes), line, [&] {
            WaitWithoutTurning(
                [&] {
                    return F2().PostedWork().posted >= posted + static_cast<std::size_t>(peers);
                },
                10000);
        });
    });
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 20000);
    const std::int32_t length = F1().Memo1->View().Length();
    QCOMPARE(boxes_[0], MessageBox::ErrorText(QString::fromStdString(
                            CutMessage(static_cast<std::size_t>(length)).Compose())));
    QCOMPARE(countsAtBoxes_[0], CountText(length));
    QCOMPARE(F1().Edit5->text(), CountText(length));
    QVERIFY2(std::abs(length - kept) <= peers * 2 * static_cast<int>(LineReader::kReceiveBytes),
             qPrintable(QString::number(length)));
    QTest::qWait(300);
    flood.join();
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(F1().Memo1->View().Length(), length);
}

void Form2Test::slowPeersGiveWayAndThatIsSaidOnce() {
    // Twelve peers that hold their connections with a byte each, then a message: it replaces the
    // practice text, and that peers were turned away for it is said once, in one box.
    TForm2::Limits limits;
    limits.receiver.giveWay.afterMs = 200;
    form2_.reset();
    form2_ = std::make_unique<TForm2>(*session_, limits);
    SwitchOn();
    F2().CheckBox1->setChecked(false);  // no auto play meanwhile
    std::vector<int> slow;
    for (int k = 0; k < 12; ++k) {
        slow.push_back(ConnectLoopback(Port()));
        QVERIFY(slow.back() >= 0 && SendAll(slow.back(), "x"));
    }
    const int real = ConnectLoopback(Port());
    QVERIFY(real >= 0 && SendAll(real, "cq\r\nde\r\n"));
    shutdown(real, SHUT_WR);
    QTRY_COMPARE_WITH_TIMEOUT(F1().Memo1->toPlainText(), QStringLiteral("cq\nde"), 5000);
    QTest::qWait(300);
    QCOMPARE(boxes_,
             QStringList{MessageBox::ErrorText(QString::fromUtf8(
                 "接收器的 10 个连接都已占用：最久没有发来数据的连接已断开，让位给新的连接"))});
    close(real);
    for (const int fd : slow) close(fd);
}

void Form2Test::failedSendsAreReported_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    const QString closed = QString::number(FreePort());
    QTest::newRow("nobody listens")
        << "127.0.0.1" << closed << QString::fromUtf8("消息未发送：无法连接 127.0.0.1:") + closed;
    QTest::newRow("empty host") << "" << closed
                                << QString::fromUtf8("消息未发送：无法连接 0.0.0.0:") + closed;
    QTest::newRow("port 0") << "127.0.0.1"
                            << "" << QString::fromUtf8("消息未发送：无法连接 127.0.0.1:0");
    QTest::newRow("malformed address")
        << "127.0.0.300" << closed << QString::fromUtf8("消息未发送：找不到主机 127.0.0.300");
    QTest::newRow("port no number") << "127.0.0.1"
                                    << "10x" << QString::fromUtf8("'10x' 不是有效的整数值");
}

void Form2Test::failedSendsAreReported() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);
    TForm2& f = F2();
    f.Memo1->setPlainText(QStringLiteral("cq"));
    f.Edit4->setText(host);
    f.Edit5->setText(port);
    f.BitBtn2->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes_, QStringList{MessageBox::ErrorText(message)}, 5000);
    QVERIFY(f.BitBtn2->isEnabled());
}

void Form2Test::closesPromptlyWhilePeersAndWorkersWait() {
    SwitchOn();
    const std::uint16_t port = Port();
    F1().Memo1->SetText(U"zz");
    const int idle = ConnectLoopback(port);  // a peer that holds its connection open
    QVERIFY(idle >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(F1().Memo1->toPlainText().isEmpty(), 5000);  // accepted
    qint64 closeMs = -1;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        // Auto play starts the text again a second later, and that start's box is just closed.
        if (closeMs >= 0) return box.done(QMessageBox::Ok);
        // While this step's box is open, a message comes in: its worker waits for this thread.
        const std::size_t posted = F2().PostedWork().posted;
        SendAndClose(port, "cq\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(F2().PostedWork().posted > posted, 5000);
        const auto start = std::chrono::steady_clock::now();
        form2_.reset();
        closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        box.done(QMessageBox::Ok);
    });
    F1().Memo1->SetText(U"zz");
    RaiseAStepsErrorBox();
    QTRY_VERIFY_WITH_TIMEOUT(closeMs >= 0, 5000);
    QVERIFY2(closeMs < 1000, qPrintable(QString::number(closeMs)));
    // The main window reads the network options as they stand at start again.
    QVERIFY(!session_->ReceiverOn());
    QVERIFY(!session_->AutoPlayChecked());
    QVERIFY(!session_->HideMessageChecked());
    QTest::qWait(100);  // what was held for the closed window is dropped
    QCOMPARE(F1().Memo1->toPlainText(), QStringLiteral("zz"));
    close(idle);
}

KEYLARK_GUI_TEST_MAIN(Form2Test)
#include "form2_test.moc"
