#include "net/tcp_sender.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "keying/keylark_error.h"
#include "net/socket_names.h"

namespace keylark {

namespace {

[[noreturn]] void NotSent(const std::string& why) {
    throw KeylarkError("消息未发送：" + why);
}

// Waits until the socket is ready for the events; false on time-out.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd wait{fd, events, 0};
    for (;;) {
        const int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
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

}  // namespace

void SendMessage(const std::string& host, std::uint16_t port, std::string_view bytes,
                 SendLimits limits) {
    const auto address = HostAddress(host);
    if (!address) NotSent("找不到主机 " + host);
    const std::string peer = Dotted(*address) + ":" + std::to_string(port);
    if (*address == htonl(INADDR_ANY) || port == 0) NotSent("无法连接 " + peer);

    Socket socket;
    if (socket.fd() < 0) NotSent("无法连接 " + peer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = *address;
    to.sin_port = htons(port);
    if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) NotSent("无法连接 " + peer);
        if (!WaitFor(socket.fd(), POLLOUT, limits.connectTimeoutMs)) {
            NotSent("连接 " + peer + " 超时");
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) NotSent("无法连接 " + peer);
    }

    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(socket.fd(), POLLOUT, limits.stallTimeoutMs)) {
                NotSent(peer + " 不再接收");
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            NotSent("与 " + peer + " 的连接中断");
        }
    }
    shutdown(socket.fd(), SHUT_RDWR);
}

}  // namespace keylark
