// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The sender over loopback: every byte of a large message arrives, and a peer that does not
// answer the connect or stops taking bytes fails the send within its bounds.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "keying/keylark_error.h"
#include "net/tcp_sender.h"

using namespace keylark;
using Clock = std::chrono::steady_clock;

namespace {

// A listening socket on 127.0.0.1 that the test serves by hand.
struct Listener {
    explicit Listener(int backlog) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(fd, backlog);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
    int fd;
    std::uint16_t port;
};

// Connects without waiting, so that the listen queue fills.
int ConnectLater(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

// Waits until the listen queue of a listening socket is full (the system then drops the
// handshakes of further peers), for at most timeoutMs.
bool WaitUntilQueueFull(int listenFd, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Of a listening socket: the connections in its queue, and the queue's length.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
        if (info.tcpi_unacked > info.tcpi_sacked) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

TEST(Sender, EveryByteOfALargeMessageArrivesThenTheConnectionEnds) {
    Listener listener(5);
    std::string message;
    for (int k = 0; message.size() < (std::size_t{6} << 20); ++k) {
        message +=
            "line " + std::to_string(k) + std::string(40, static_cast<char>(k & 0xFF)) + "\r\n";
    }
    std::string received;
    std::thread reader([&] {
        const int c = accept(listener.fd, nullptr, nullptr);
        char buffer[65536];
        ssize_t n = 0;
        while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow reader
        }
        close(c);
    });
    SendMessage("127.0.0.1", listener.port, message);
    reader.join();
    EXPECT_EQ(received.size(), message.size());
    EXPECT_TRUE(received == message);
}

TEST(Sender, APeerThatTakesBytesSlowlyIsNotTakenForOneThatStopped) {
    // A peer that takes 64 KiB each 50 ms (1.3 MB/s) never leaves the sender without progress
    // for as long as the bound: the message goes through whole. (Waiting until the send buffer
    // says it has room again meant waiting for megabytes to go.)
    Listener listener(5);
    const int small = 256 << 10;  // a receive buffer of its own: the peer's window opens often
    setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string message;
    for (int k = 0; message.size() < (std::size_t{6} << 20); ++k) {
        message += std::to_string(k) + std::string(50, static_cast<char>('a' + k % 26)) + "\r\n";
    }
    std::string received;
    std::thread reader([&] {
        const int c = accept(listener.fd, nullptr, nullptr);
        std::vector<char> buffer(64 << 10);
        ssize_t n = 0;
        while ((n = recv(c, buffer.data(), buffer.size(), MSG_WAITALL)) > 0) {
            received.append(buffer.data(), static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close(c);
    });
    std::string failure;
    try {
        SendMessage("127.0.0.1", listener.port, message, {300, 800});
    } catch (const KeylarkError& e) {
        failure = e.what();
    }
    reader.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(received.size(), message.size());
    EXPECT_TRUE(received == message);
}

TEST(Sender, APeerThatDoesNotAnswerTheConnectFailsWithinTheBound) {
    Listener listener(0);  // never accepted: the queue is full after a connection or two
    std::vector<int> waiting;
    for (int k = 0; k < 4; ++k) waiting.push_back(ConnectLater(listener.port));
    ASSERT_TRUE(WaitUntilQueueFull(listener.fd, 5000));
    const auto start = Clock::now();
    try {
        SendMessage("127.0.0.1", listener.port, "cq\r\n", {300, 300});
        FAIL() << "sent to a peer whose listen queue is full";
    } catch (const KeylarkError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "消息未发送：连接 127.0.0.1:" + std::to_string(listener.port) + " 超时");
    }
    EXPECT_LT(MsSince(start), 2000);
    for (const int fd : waiting) close(fd);
}

TEST(Sender, APeerThatStopsTakingBytesFailsTheSendWithinTheBound) {
    Listener listener(5);
    std::atomic<bool> done{false};
    std::thread acceptor([&] {
        const int c = accept(listener.fd, nullptr, nullptr);  // and never reads
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(c);
    });
    const std::string message(std::size_t{64} << 20, 'x');  // more than the buffers hold
    const auto start = Clock::now();
    try {
        SendMessage("127.0.0.1", listener.port, message, {300, 300});
        FAIL() << "a peer that reads nothing took 64 MiB";
    } catch (const KeylarkError& e) {
        // How much went out is said: the buffers took some of it.
        const std::string what = e.what();
        const std::string start = "消息只发送了一部分（";
        const std::string end =
            " / 67108864 字节）：127.0.0.1:" + std::to_string(listener.port) + " 不再接收";
        EXPECT_TRUE(what.starts_with(start) && what.ends_with(end)) << what;
    }
    EXPECT_LT(MsSince(start), 2500);
    done = true;
    acceptor.join();
}
