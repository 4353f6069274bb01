// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/tcp_sender.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "keying/keylark_error.h"
#include "net/socket_names.h"

namespace keylark {

namespace {

[[noreturn]] void NotSent(const UiText& why) {
    throw KeylarkError(Tr("TcpSender", "消息未发送：%1").Arg(why));
}

// A connection that failed part-way: how much of the message went out.
[[noreturn]] void PartlySent(std::size_t sent, std::size_t total, const UiText& why) {
    if (sent == 0) NotSent(why);
    throw KeylarkError(
        Tr("TcpSender", "消息只发送了一部分（%1 / %2 字节）：%3").Arg(sent).Arg(total).Arg(why));
}

enum class Wait { Ready, TimedOut, Stopped };

// Waits until the socket is ready for the events, the time is up or the stop is signalled.
Wait WaitFor(int fd, short events, int timeoutMs, int stopFd) {
    pollfd waits[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(waits, stopFd >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0 && stopFd >= 0 && waits[1].revents != 0) return Wait::Stopped;
        return ready > 0 ? Wait::Ready : Wait::TimedOut;
    }
}

class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

UiText Stopped() {
    return Tr("TcpSender", "发送已中止");
}

}  // namespace

void SendMessage(const std::string& host, std::uint16_t port, std::string_view bytes,
                 SendLimits limits, int stopFd) {
    const HostLookup lookup = LookUpHost(host, limits.resolveTimeoutMs, stopFd);
    switch (lookup.result) {
        case HostLookup::Result::Found:
            break;
        case HostLookup::Result::NotFound:
            NotSent(Tr("TcpSender", "找不到主机 %1").Arg(host));
        case HostLookup::Result::TimedOut:
            NotSent(Tr("TcpSender", "查找主机 %1 超时").Arg(host));
        case HostLookup::Result::Stopped:
            NotSent(Stopped());
    }
    const std::uint32_t address = lookup.address;
    const std::string peer = Dotted(address) + ":" + std::to_string(port);
    if (address == htonl(INADDR_ANY) || port == 0)
        NotSent(Tr("TcpSender", "无法连接 %1").Arg(peer));

    Socket socket;
    if (socket.fd() < 0) NotSent(Tr("TcpSender", "无法连接 %1").Arg(peer));
    // The send buffer says it has room again only once a third of it has gone (megabytes on a
    // fast connection), which a peer that takes its bytes slowly may need longer for than the
    // stall bound. Holding little that is not yet on its way to the peer makes the room come
    // back as soon as the peer's window opens: each wait then ends when the peer took bytes.
    const int unsentBytes = 64 << 10;
    setsockopt(socket.fd(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentBytes, sizeof unsentBytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) NotSent(Tr("TcpSender", "无法连接 %1").Arg(peer));
        switch (WaitFor(socket.fd(), POLLOUT, limits.connectTimeoutMs, stopFd)) {
            case Wait::Ready:
                break;
            case Wait::TimedOut:
                NotSent(Tr("TcpSender", "连接 %1 超时").Arg(peer));
            case Wait::Stopped:
                NotSent(Stopped());
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) NotSent(Tr("TcpSender", "无法连接 %1").Arg(peer));
    }

    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            switch (WaitFor(socket.fd(), POLLOUT, limits.stallTimeoutMs, stopFd)) {
                case Wait::Ready:
                    break;
                case Wait::TimedOut:
                    PartlySent(sent, bytes.size(), Tr("TcpSender", "%1 不再接收").Arg(peer));
                case Wait::Stopped:
                    PartlySent(sent, bytes.size(), Stopped());
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            PartlySent(sent, bytes.size(), Tr("TcpSender", "与 %1 的连接中断").Arg(peer));
        }
    }
    shutdown(socket.fd(), SHUT_RDWR);
}

MessageSender::MessageSender() : stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (stopFd_ < 0) throw KeylarkError(Tr("TcpSender", "发送器无法启动：系统资源不足"));
}

MessageSender::~MessageSender() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    close(stopFd_);
}

bool MessageSender::Start(std::string host, std::uint16_t port, std::string bytes,
                          SendLimits limits, Done done) {
    if (busy_.exchange(true)) return false;
    if (thread_.joinable()) thread_.join();  // the last send's thread, which has ended
    try {
        thread_ = std::thread([this, host = std::move(host), port, bytes = std::move(bytes), limits,
                               done = std::move(done)] {
            bool sent = false;
            UiText failure;
            try {
                SendMessage(host, port, bytes, limits, stopFd_);
                sent = true;
            } catch (const std::exception& e) {
                failure = MessageOf(e);
            }
            busy_ = false;
            if (!stopping_) done(sent, failure);
        });
    } catch (...) {
        busy_ = false;
        throw;
    }
    return true;
}

}  // namespace keylark
