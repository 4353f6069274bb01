// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "keying/sequencer_ports.h"
#include "keying/ui_text.h"
#include "net/tcp_receiver.h"
#include "net/tcp_sender.h"
#include "net/ui_handover.h"

namespace keylark {

class KeyingSession;

// The network window: a receiver that replaces the main window's practice text with each
// message that arrives, and a sender for the text of its own message box. Created hidden with
// the program; the main menu's "网络" shows it. The main window's text change handler reads its
// options through the keying session, which it gives them to.
class TForm2 : public QWidget, public NetworkOptions {
    Q_DECLARE_TR_FUNCTIONS(TForm2)

  public:
    struct Limits {
        ReceiverLimits receiver;
        SendLimits sender;
    };

    explicit TForm2(KeyingSession& session, Limits limits = {});
    ~TForm2() override;

    bool HideMessageChecked() const override { return CheckBox2->isChecked(); }
    bool AutoPlayChecked() const override { return CheckBox1->isChecked(); }
    bool ReceiverOn() const override { return BitBtn1->text() == QStringLiteral("On"); }

    // The receiver's sockets and threads.
    TcpReceiver& TcpServer1() { return *receiver_; }
    // Work handed to this thread from others (received changes, reports, a send's end): how much
    // has been posted since the window opened, and how much of it waits for this thread's turn.
    struct PostedCounts {
        std::size_t posted = 0;
        std::size_t waiting = 0;
    };
    PostedCounts PostedWork();

    // Event handlers; each runs through the session's dispatcher.
    void FormCreate();
    void BitBtn1Click();  // the receiver switch
    void BitBtn2Click();  // send
    void FormHide();
    void ools1Click();  // the main menu's "网络"

    // The controls, by their names.
    QFrame* Bevel1 = nullptr;  // the untitled frame around both groups
    QGroupBox* GroupBox1;      // "接收器"
    QGroupBox* GroupBox2;      // "发报"
    QLabel* Label1;            // "本地 IP :"
    QLabel* Label5;            // the local address
    QLabel* Label2;            // "端口 :"
    QLineEdit* Edit3;          // the listening port
    QPushButton* BitBtn1;
    QCheckBox* CheckBox1;  // "自动播放"
    QCheckBox* CheckBox2;  // "隐藏消息文本"
    QLabel* Label3;        // "远程 IP  :"
    QLineEdit* Edit4;      // the peer
    QLabel* Label4;        // "端口 :"
    QLineEdit* Edit5;      // the peer's port
    QPushButton* BitBtn2;  // "发送"
    QPlainTextEdit* Memo1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildControls();
    void Handle(void (TForm2::*handler)());
    // The receiver switch's two looks: OK (green tick, "On") and cancel (red cross, "Off").
    void SetOkLook(bool ok);
    // Makes a change that a connection asks for; on the user-interface thread.
    void ApplyChange(const TextChange& change);
    // Queues work for this thread (from any thread) and runs what is queued (on this thread).
    // `received`: a change of the practice text that a connection hands over.
    void Post(UiHandover::Work work, bool received = false);
    void RunPosted();
    // A send has ended (on the user-interface thread): the send button is free again, and a
    // failure is shown.
    void SendEnded(bool sent, const UiText& failure);

    KeyingSession& session_;
    Limits limits_;
    bool okLook_ = false;
    bool placed_ = false;
    std::mutex postedMutex_;
    struct Posted {
        UiHandover::Work work;
        bool received = false;
    };
    std::deque<Posted> posted_;
    std::size_t postedCount_ = 0;  // guarded by postedMutex_
    bool wakeQueued_ = false;  // a run of the posted work is on its way; guarded by postedMutex_
    UiHandover handover_;
    std::unique_ptr<TcpReceiver> receiver_;
    // Destroyed first, with the window: a send under way is stopped, its peer sees the
    // connection end, and nothing is posted from it any more.
    MessageSender sender_;
};

}  // namespace keylark
