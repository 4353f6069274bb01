// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/net/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace keylark::testing {

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

int ConnectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    // Small writes go out at once instead of being held back to be merged, so a test that sends a
    // line in pieces really sends pieces.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const sockaddr_in to = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the test process. send may take only part of the bytes, hence the loop.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Closed WaitClosed(int fd, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        // Worked out anew each round, so neither arriving data nor a signal extends the deadline.
        // The cast rounds down: 0.9 ms left counts as 0 and ends as TimedOut.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Closed::TimedOut;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Closed::TimedOut;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return Closed::InOrder;
        if (n < 0 && errno != EINTR) return Closed::Reset;
    }
}

void FloodAtOnce(std::uint16_t port, int peers, std::size_t bytes, std::size_t lineBytes,
                 const std::function<void()>& connected) {
    std::vector<int> fds;
    // A failed connect keeps its place as -1, so index k still belongs to peer k, whose thread
    // then returns at once.
    for (int k = 0; k < peers; ++k) fds.push_back(ConnectLoopback(port));
    connected();
    std::vector<std::thread> senders;
    for (int k = 0; k < peers; ++k) {
        senders.emplace_back([&, k] {
            const int fd = fds[static_cast<std::size_t>(k)];
            if (fd < 0) return;
            std::string stream;
            for (int n = 0; stream.size() < bytes; ++n) {
                std::string line = "p" + std::to_string(k) + " " + std::to_string(n) + " ";
                // lineBytes must be at least 2. With lineBytes 20, "p3 12 " is padded from 6 to 18
                // characters and the break makes 20; with bytes 50, three such lines are cut to
                // two and a half.
                line.resize(lineBytes - 2, 'x');
                stream += line + "\r\n";
            }
            stream.resize(bytes);
            SendAll(fd, stream);  // fails where the receiver cuts it off
            shutdown(fd, SHUT_WR);
            WaitClosed(fd, 20000);
            close(fd);
        });
    }
    for (std::thread& sender : senders) sender.join();
}

std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
    // socket never listens, and closing it frees the number for the caller.
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace keylark::testing
