// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The receiver over real loopback connections: how a stream becomes changes of the practice
// text, the limits on what a peer can hold, listening on and off, and shutting down.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keying/keylark_error.h"
#include "net/tcp_receiver.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/receiver_rig.h"

using namespace keylark;
using namespace keylark::testing;
using Kind = TextChange::Kind;
using Clock = std::chrono::steady_clock;

namespace {

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct WireCase {
    const char* name;
    std::vector<std::string> sends;  // one send each, a short pause between them
    std::string text;                // the practice text at the end, 8-bit
    std::size_t appends;
};

std::vector<WireCase> WireCases() {
    std::vector<WireCase> cases = {
        {"two lines", {"cq\r\nde\r\n"}, "cq\r\nde", 2},
        {"empty message", {"\r\n"}, "", 0},
        {"closed without sending", {}, "", 0},
        {"second line empty", {"cq\r\n\r\nde\r\n"}, "cq", 1},
        {"last line without separator", {"cq\r\nde"}, "cq\r\nde", 2},
        {"bytes 0 and 255", {std::string("a\0b\xff", 4) + "\r\n"}, std::string("a\0b\xff", 4), 1},
        {"separator split between sends", {"cq\r", "\nde\r", "\n"}, "cq\r\nde", 2},
        {"lone CR and LF are line bytes", {"a\rb\nc\r\n"}, "a\rb\nc", 1},
    };
    WireCase bytewise{"one byte per send", {}, "cq de\r\nk", 2};
    for (const char c : std::string("cq de\r\nk\r\n")) bytewise.sends.emplace_back(1, c);
    cases.push_back(bytewise);
    const std::string longLine(100000, 'x');
    cases.push_back({"line of 100 000 bytes", {longLine + "\r\n"}, longLine, 1});
    return cases;
}

}  // namespace

TEST(Receiver, StreamsBecomeTheTextChangesOfOneMessage) {
    ReceiverRig rig;
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.name);
        const std::size_t before = rig.memo.Log().size();
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        for (const std::string& bytes : c.sends) {
            ASSERT_TRUE(SendAll(fd, bytes));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pieces come apart
        }
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
        close(fd);

        EXPECT_EQ(rig.memo.Text(), c.text);
        // Clear on accept, an append per line, the removal of the last break after any line.
        std::vector<Kind> expected{Kind::Clear};
        expected.insert(expected.end(), c.appends, Kind::AppendLines);
        if (c.appends > 0) expected.push_back(Kind::DropLastBreak);
        const std::vector<Kind> log = rig.memo.Log();
        EXPECT_EQ(std::vector<Kind>(log.begin() + static_cast<long>(before), log.end()), expected);
    }
}

TEST(Receiver, IdleConnectionIsClosedAndKeepsItsLines) {
    ReceiverLimits limits;
    limits.idleTimeoutMs = 300;
    ReceiverRig rig(limits);
    rig.receiver.Listen(0);
    const int fd = ConnectLoopback(rig.receiver.ListeningPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "cq\r\nd"));
    const auto start = Clock::now();
    EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
    const long waited = MsSince(start);
    close(fd);
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(rig.memo.Text(), "cq\r\nd");
}

TEST(Receiver, WhatOneConnectionMayDeliverIsBounded) {
    ReceiverLimits limits;
    limits.maxMessageBytes = 64 * 1024;
    limits.maxMessageLines = 3;
    ReceiverRig rig(limits);
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();

    // A peer that sends without end and without a line break.
    const int endless = ConnectLoopback(port);
    ASSERT_GE(endless, 0);
    std::thread sender([endless] {
        const std::string chunk(64 * 1024, 'z');
        for (int k = 0; k < 64 && SendAll(endless, chunk); ++k) {
        }
    });
    EXPECT_NE(WaitClosed(endless, 10000), Closed::TimedOut);
    sender.join();
    close(endless);
    EXPECT_EQ(rig.memo.Text(), std::string(64 * 1024, 'z'));
    // Said once the connection has ended (the workers report after it).
    EXPECT_TRUE(WaitUntil([&] { return rig.Reports().size() == 1; }, 5000));
    EXPECT_EQ(rig.Reports(), std::vector<std::string>{CutMessage(64 * 1024).Compose()});

    // Lines beyond the most a message may hold are dropped.
    const int many = ConnectLoopback(port);
    ASSERT_GE(many, 0);
    ASSERT_TRUE(SendAll(many, "a\r\nb\r\nc\r\nd\r\ne\r\n"));
    EXPECT_NE(WaitClosed(many, 5000), Closed::TimedOut);
    close(many);
    EXPECT_EQ(rig.memo.Text(), "a\r\nb\r\nc");
    EXPECT_TRUE(WaitUntil([&] { return rig.Reports().size() == 2; }, 5000));
    EXPECT_EQ(rig.Reports().back(), CutMessage(7).Compose());

    // A message that comes right up to a bound and ends there has lost nothing: nothing is said.
    const std::string lines = "a\r\nb\r\nc\r\n";
    const std::string bytes = std::string(64 * 1024 - 2, 'y') + "\r\n";
    for (const std::string& message : {lines, bytes}) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, message));
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
        close(fd);
        EXPECT_EQ(rig.memo.Text(), message.substr(0, message.size() - 2));
    }
    // Every worker has reported what it had to once the receiver has shut down.
    rig.handover.Close();
    rig.receiver.Shutdown();
    EXPECT_EQ(rig.Reports().size(), 2u);
}

namespace {

// Peers that are all accepted (each acceptance empties the text) before they send at once.
void FloodAtOnce(ReceiverRig& rig, int peers, std::size_t bytes, std::size_t lineBytes) {
    const std::size_t accepted = rig.memo.Count(Kind::Clear) + static_cast<std::size_t>(peers);
    keylark::testing::FloodAtOnce(rig.receiver.ListeningPort(), peers, bytes, lineBytes, [&] {
        EXPECT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) == accepted; }, 5000));
    });
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        lines.push_back(text.substr(from, at - from));
    }
    lines.push_back(text.substr(from));
    return lines;
}

// "cq", with before or after it the other "cq" or the last line of a slow peer that gave way
// (the x or the x's it sent).
bool ARealMessageWithAtMostALineBeside(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    const auto slow = [](const std::string& line) {
        return !line.empty() && line.find_first_not_of('x') == std::string::npos;
    };
    if (lines.size() == 1) return lines[0] == "cq";
    if (lines.size() != 2) return false;
    return (slow(lines[0]) && lines[1] == "cq") ||
           (lines[0] == "cq" && (lines[1] == "cq" || slow(lines[1])));
}

}  // namespace

TEST(Receiver, TheTextIsBoundedOverAllConnectionsTogether) {
    ReceiverLimits limits;
    limits.maxTextBytes = 64 * 1024;
    limits.maxTextLines = 2000;
    ReceiverRig rig(limits);
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();

    // Ten peers of 32 KiB each: the text holds 64 KiB, give or take the piece of each peer that
    // was cut off and the line break a following line gives it; each peer's lines in order, none
    // lost before its cut.
    FloodAtOnce(rig, 10, 32 * 1024, 50);
    ASSERT_TRUE(WaitUntil([&] { return rig.Reports().size() == 1; }, 5000));
    const std::string text = rig.memo.Text();
    EXPECT_LE(text.size(), limits.maxTextBytes + 2 * 10);
    EXPECT_GT(text.size(), limits.maxTextBytes - 10 * LineReader::kReceiveBytes);
    EXPECT_EQ(rig.Reports(), std::vector<std::string>{CutMessage(text.size()).Compose()});
    std::vector<int> next(10, 0);
    for (const std::string& line : SplitLines(text)) {
        if (line.size() < 2) {  // a peer's line cut right after it began
            EXPECT_TRUE(line.empty() || line == "p") << line;
            continue;
        }
        ASSERT_EQ(line[0], 'p') << line;
        ASSERT_TRUE(line[1] >= '0' && line[1] <= '9') << line;
        const int peer = line[1] - '0';
        const std::string expected = "p" + std::to_string(peer) + " " +
                                     std::to_string(next[static_cast<std::size_t>(peer)]++) + " ";
        EXPECT_EQ(line.substr(0, std::min(line.size(), expected.size())),
                  expected.substr(0, std::min(line.size(), expected.size())));
    }

    // What the readers held is given back, also what came after the empty line that ends a
    // message: the next message has the whole room again.
    for (int k = 0; k < 200; ++k) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, "a\r\n\r\n" + std::string(1024, 'j')));
        WaitClosed(fd, 5000);
        close(fd);
    }
    EXPECT_EQ(rig.memo.Text(), "a");
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    const std::string whole = std::string(60 * 1024, 'w') + "\r\n";
    ASSERT_TRUE(SendAll(fd, whole));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
    close(fd);
    EXPECT_EQ(rig.memo.Text(), std::string(60 * 1024, 'w'));

    // The lines of all peers together: exactly as many as the text may hold.
    FloodAtOnce(rig, 4, 800 * 12, 12);
    ASSERT_TRUE(WaitUntil([&] { return rig.Reports().size() == 2; }, 5000));
    EXPECT_EQ(SplitLines(rig.memo.Text()).size(), limits.maxTextLines);
    EXPECT_EQ(rig.Reports().back(), CutMessage(rig.memo.Text().size()).Compose());
}

namespace {

// Peers that trickle: each sends a byte as it connects and then `bytes` (no line break) every
// `everyMs` (never when 0), until the test ends or the receiver closes it.
class TricklingPeers {
  public:
    TricklingPeers(std::uint16_t port, int count, int everyMs, std::size_t bytes = 1) {
        // Trickling from the start: a connect may wait a second in the system's queue.
        if (everyMs > 0) {
            trickle_ = std::thread([this, everyMs, bytes] {
                const std::string some(bytes, 'x');
                while (!done_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
                    std::lock_guard lock(mutex_);
                    for (const int fd : fds_) send(fd, some.data(), some.size(), MSG_NOSIGNAL);
                }
            });
        }
        for (int k = 0; k < count; ++k) {
            const int fd = ConnectLoopback(port);
            if (fd >= 0) SendAll(fd, "x");
            std::lock_guard lock(mutex_);
            fds_.push_back(fd);
        }
    }
    ~TricklingPeers() {
        done_ = true;
        if (trickle_.joinable()) trickle_.join();
        for (const int fd : fds_) close(fd);
    }
    void CloseOne() {
        std::lock_guard lock(mutex_);
        close(fds_.back());
        fds_.pop_back();
    }
    // The peers the receiver has closed.
    std::vector<int> Closed() {
        std::lock_guard lock(mutex_);
        std::vector<int> closed;
        for (std::size_t k = 0; k < fds_.size(); ++k) {
            char byte = 0;
            if (recv(fds_[k], &byte, 1, MSG_DONTWAIT) == 0) closed.push_back(static_cast<int>(k));
        }
        return closed;
    }

  private:
    std::vector<int> fds_;
    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::thread trickle_;
};

}  // namespace

TEST(Receiver, SlowPeersCannotHoldAMessageBack) {
    // Slow peers hold every worker without ever meeting the idle time-out; a real message is
    // received once they have been slow for the rule's time, as each newcomer takes the worker of
    // the slow connection that has waited longest. The workers stay ten.
    struct Case {
        const char* name;
        int slow;
        int everyMs;  // a byte every so often (10 bytes a second), or after the first never
    };
    const Case cases[] = {
        {"ten peers, one byte each", 10, 0},
        {"twelve peers, one byte each", 12, 0},
        {"ten peers trickling", 10, 100},
        {"twelve peers trickling", 12, 100},
    };
    ReceiverLimits limits;
    limits.giveWay.afterMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outlive the rig, whose workers record into them until it has shut down.
        std::mutex workersMutex;
        std::set<std::thread::id> workers;
        ReceiverRig rig(limits);
        rig.onChange = [&](const TextChange&, std::thread::id worker) {
            std::lock_guard lock(workersMutex);
            workers.insert(worker);
        };
        rig.receiver.Listen(0);
        const std::uint16_t port = rig.receiver.ListeningPort();
        TricklingPeers peers(port, c.slow, c.everyMs);
        ASSERT_TRUE(WaitUntil(
            [&] { return rig.memo.Count(Kind::Clear) == static_cast<std::size_t>(c.slow); }, 5000));
        EXPECT_EQ(static_cast<int>(peers.Closed().size()), c.slow - 10);

        // Two real messages at once: each takes a slow peer's place.
        const auto start = Clock::now();
        std::vector<int> reals;
        for (int k = 0; k < 2; ++k) {
            reals.push_back(ConnectLoopback(port));
            ASSERT_GE(reals.back(), 0);
            ASSERT_TRUE(SendAll(reals.back(), "cq\r\n"));
            shutdown(reals.back(), SHUT_WR);
        }
        for (const int real : reals) {
            EXPECT_EQ(WaitClosed(real, 5000), Closed::InOrder);
            close(real);
        }
        EXPECT_LT(MsSince(start), limits.giveWay.afterMs + 1000);
        // Both messages are in. The slow peers that gave way end as if their streams had ended,
        // so the last line of the one whose worker went second (its "x", or what it trickled
        // meanwhile) may land inside the first message, as the lines of two connections served at
        // the same moment do.
        const std::string text = rig.memo.Text();
        EXPECT_TRUE(ARealMessageWithAtMostALineBeside(text)) << text;
        // Each took a slow peer's place; on a busy machine the second may come only once the
        // first has been served, and take its worker.
        EXPECT_TRUE(
            WaitUntil([&] { return static_cast<int>(peers.Closed().size()) >= c.slow - 9; }, 2000));
        const int gaveWay = static_cast<int>(peers.Closed().size()) - (c.slow - 10);
        EXPECT_TRUE(gaveWay == 1 || gaveWay == 2) << gaveWay;
        // Said once the first message is in, and once, however many gave way.
        EXPECT_TRUE(WaitUntil([&] { return rig.TurnedAway() > 0; }, 2000));
        // Once, however many gave way: counted when every worker has ended.
        rig.handover.Close();
        rig.receiver.Shutdown();
        EXPECT_EQ(rig.TurnedAway(), 1);
        std::lock_guard lock(workersMutex);
        EXPECT_LE(workers.size(), 10u);
    }
}

TEST(Receiver, PeersThatKeepSendingKeepTheirWorkersTheNextOneWaits) {
    ReceiverRig rig;  // the rule as the program has it: a second, 512 bytes a second
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();
    TricklingPeers peers(port, 10, 20, 64);  // 3 200 bytes a second each
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) == 10; }, 5000));

    const int waiting = ConnectLoopback(port);
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(SendAll(waiting, "k\r\n"));
    shutdown(waiting, SHUT_WR);
    // Longer than a slow peer would be given (a second): these are not slow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(rig.memo.Count(Kind::Clear), 10u);
    EXPECT_TRUE(peers.Closed().empty());

    peers.CloseOne();  // frees a worker
    EXPECT_EQ(WaitClosed(waiting, 5000), Closed::InOrder);
    close(waiting);
    EXPECT_EQ(rig.memo.Text(), "k");
    EXPECT_EQ(rig.TurnedAway(), 0);
}

TEST(Receiver, TheIdlestPeerGivesWayAndKeepsItsLines) {
    ReceiverLimits limits;
    limits.giveWay.afterMs = 200;
    std::mutex endsMutex;
    std::vector<std::string> ends;  // the text as each message ended
    ReceiverRig rig(limits);
    rig.onChange = [&](const TextChange& change, std::thread::id) {
        std::lock_guard lock(endsMutex);
        if (change.kind == Kind::DropLastBreak) ends.push_back(rig.memo.Text());
    };
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();
    // Nine peers go on trickling, slowly; the last to come sends a line and the start of another,
    // then nothing more.
    TricklingPeers peers(port, 9, 40);
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) == 9; }, 5000));
    const int quiet = ConnectLoopback(port);
    ASSERT_GE(quiet, 0);
    ASSERT_TRUE(SendAll(quiet, "ab\r\nc"));
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Text() == "ab\r\n"; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // quiet past the rule's 200 ms

    const int real = ConnectLoopback(port);
    ASSERT_GE(real, 0);
    ASSERT_TRUE(SendAll(real, "k\r\n"));
    shutdown(real, SHUT_WR);
    EXPECT_EQ(WaitClosed(real, 5000), Closed::InOrder);
    close(real);
    EXPECT_EQ(WaitClosed(quiet, 1000), Closed::InOrder);
    close(quiet);
    EXPECT_TRUE(peers.Closed().empty());
    EXPECT_EQ(rig.memo.Text(), "k");
    std::lock_guard lock(endsMutex);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], "ab\r\nc");  // as if its stream had ended there
}

TEST(Receiver, SwitchingOffStopsListeningButNotTheMessageInProgress) {
    ReceiverRig rig;
    const std::uint16_t port = FreePort();
    rig.receiver.Listen(port);
    ASSERT_TRUE(rig.receiver.Listening());
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "cq\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Text() == "cq\r\n"; }, 5000));

    rig.receiver.StopListening();
    EXPECT_FALSE(rig.receiver.Listening());
    EXPECT_LT(ConnectLoopback(port), 0);  // refused at once

    ASSERT_TRUE(SendAll(fd, "de\r\n"));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
    close(fd);
    EXPECT_EQ(rig.memo.Text(), "cq\r\nde");

    // On again, on the same port.
    rig.receiver.Listen(port);
    const int again = ConnectLoopback(port);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(SendAll(again, "k\r\n"));
    shutdown(again, SHUT_WR);
    EXPECT_EQ(WaitClosed(again, 5000), Closed::InOrder);
    close(again);
    EXPECT_EQ(rig.memo.Text(), "k");
}

TEST(Receiver, TheEndOfAMessageTakesOnlyALineBreakNeverText) {
    // Two peers whose lines interleave: A's last line, B's last line, A ends, B ends. Each end
    // takes off a line break at the end of the text, if there is one, and never a character.
    ReceiverRig rig;
    rig.receiver.Listen(0);
    const std::uint16_t port = rig.receiver.ListeningPort();
    const int a = ConnectLoopback(port);
    const int b = ConnectLoopback(port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) == 2; }, 5000));
    const auto expect = [&](const std::string& text) {
        EXPECT_TRUE(WaitUntil([&] { return rig.memo.Text() == text; }, 5000)) << rig.memo.Text();
    };
    ASSERT_TRUE(SendAll(a, "aaaa1\r\n"));
    expect("aaaa1\r\n");
    ASSERT_TRUE(SendAll(b, "bbbb2\r\n"));
    expect("aaaa1\r\nbbbb2\r\n");
    for (const int fd : {a, b}) {
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(WaitClosed(fd, 5000), Closed::InOrder);
        close(fd);
        expect("aaaa1\r\nbbbb2");
    }
    EXPECT_EQ(rig.memo.Count(Kind::DropLastBreak), 2u);

    // A line that arrives after another message has ended goes on a line of its own.
    const int c = ConnectLoopback(port);
    const int d = ConnectLoopback(port);
    ASSERT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) == 4; }, 5000));
    ASSERT_TRUE(SendAll(c, "c\r\n"));
    expect("c\r\n");
    shutdown(c, SHUT_WR);
    expect("c");
    ASSERT_TRUE(SendAll(d, "dd\r\n"));
    expect("c\r\ndd\r\n");
    shutdown(d, SHUT_WR);
    expect("c\r\ndd");
    for (const int fd : {c, d}) {
        WaitClosed(fd, 5000);
        close(fd);
    }
}

TEST(Receiver, PortInUseIsReportedAndTheReceiverStaysOff) {
    ReceiverRig first;
    first.receiver.Listen(0);
    const std::uint16_t port = first.receiver.ListeningPort();
    ReceiverRig second;
    try {
        second.receiver.Listen(port);
        FAIL() << "listening on a port in use succeeded";
    } catch (const KeylarkError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "接收器未打开：端口 " + std::to_string(port) + " 已被占用");
    }
    EXPECT_FALSE(second.receiver.Listening());
    EXPECT_EQ(second.receiver.ListeningPort(), 0);
}

// Run by ctest as a normal user (root is dropped with setpriv): below 1024 only root may listen.
TEST(Receiver, PrivilegedPortIsRefusedToANormalUser) {
    if (geteuid() == 0) GTEST_SKIP() << "runs as a normal user (see the setpriv test entry)";
    ReceiverRig rig;
    try {
        rig.receiver.Listen(1001);
        FAIL() << "a normal user listened on port 1001";
    } catch (const KeylarkError& e) {
        EXPECT_EQ(std::string(e.what()), "接收器未打开：端口 1001 需要管理员权限");
    }
    EXPECT_FALSE(rig.receiver.Listening());
}

TEST(Receiver, ShutdownIsPromptWhilePeersHoldConnectionsAndAWorkerWaits) {
    // A user-interface thread that never gets round to the work handed to it.
    std::vector<UiHandover::Work> parked;
    std::mutex parkedMutex;
    UiHandover handover([&](UiHandover::Work work) {
        std::lock_guard lock(parkedMutex);
        parked.push_back(std::move(work));
    });
    std::atomic<int> handedOver{0};
    auto receiver = std::make_unique<TcpReceiver>(
        [&](std::function<void()> work) {
            ++handedOver;
            return handover.RunAndWait(std::move(work));
        },
        [](const TextChange&) { return std::size_t{0}; });
    receiver->Listen(0);
    const std::uint16_t port = receiver->ListeningPort();
    const int waits = ConnectLoopback(port);  // its worker waits in the hand-over
    ASSERT_GE(waits, 0);
    ASSERT_TRUE(WaitUntil([&] { return handedOver == 1; }, 5000));
    std::vector<int> peers{waits};
    for (int k = 0; k < 11; ++k) peers.push_back(ConnectLoopback(port));  // workers and queue

    const auto start = Clock::now();
    handover.Close();
    receiver.reset();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_FALSE(handover.RunAndWait([] {}));
    for (const int fd : peers) {
        if (fd >= 0) close(fd);
    }
}
