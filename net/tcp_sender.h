// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The network sender: one connection per message.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "keying/ui_text.h"

namespace keylark {

struct SendLimits {
    int connectTimeoutMs = 5000;  // a peer that does not answer the connect [ms]
    int stallTimeoutMs = 5000;    // a peer that takes no bytes for this long [ms]
    int resolveTimeoutMs = 5000;  // a name whose resolver does not answer [ms]
};

// Connects to host:port (host as HostAddress() reads it), sends every byte of the message, shuts
// the connection down both ways and closes it. Blocks the caller for at most the limits (the
// lookup, the connect, and each stall of the peer), and returns at once when `stopFd` (-1 for
// none) becomes readable. Throws KeylarkError (in the user's language) when the message could
// not be sent: no address, port 0, no connection, a connection that failed before every byte
// was written (saying how many were), or a send that was stopped.
void SendMessage(const std::string& host, std::uint16_t port, std::string_view bytes,
                 SendLimits limits = {}, int stopFd = -1);

// Sends one message at a time on a thread of its own, so that the thread that starts a send
// never waits for the network: the window goes on painting and its own receiver goes on
// receiving. A send is refused while another is under way, so two messages never share a
// connection nor interleave.
class MessageSender {
  public:
    // How a send ended: sent whole, or the failure's message. Called on the sender's thread,
    // once per send, after Busy() has turned false.
    using Done = std::function<void(bool sent, const UiText& failure)>;

    MessageSender();
    // Stops the send under way (its Done is not called) and joins the thread.
    ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    // Starts sending; false, with nothing done, while a send is under way.
    bool Start(std::string host, std::uint16_t port, std::string bytes, SendLimits limits,
               Done done);
    bool Busy() const { return busy_.load(); }

  private:
    int stopFd_ = -1;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace keylark
