// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The receiver under load: 200 connections from 20 threads, slow senders and idle peers, the
// receiver switched off and on all the while. Every message that got through arrives exactly
// once, whole and in order; no more than ten workers serve; shutting down is prompt.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_receiver.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/receiver_rig.h"

using namespace keylark;
using namespace keylark::testing;
using Kind = TextChange::Kind;

namespace {

constexpr int kThreads = 20;
constexpr int kPerThread = 10;

std::vector<std::string> MessageLines(int id) {
    std::vector<std::string> lines;
    for (int j = 0; j < 1 + id % 7; ++j) {
        lines.push_back("m" + std::to_string(id) + " l" + std::to_string(j) + " " +
                        std::string(static_cast<std::size_t>(10 + (id * 31 + j) % 600), 'a' + j));
    }
    return lines;
}

// What the workers deliver, message by message, told apart by the worker that serves them.
class Messages {
  public:
    void Seen(const TextChange& change, std::thread::id worker) {
        std::lock_guard lock(mutex_);
        workers_.insert(worker);
        auto& current = current_[worker];
        switch (change.kind) {
            case Kind::Clear:
                if (current.open) done_.push_back(std::move(current.lines));
                current = {true, {}};
                break;
            case Kind::AppendLines:
                current.lines.insert(current.lines.end(), change.lines.begin(), change.lines.end());
                break;
            case Kind::DropLastBreak:
                done_.push_back(std::move(current.lines));
                current = {};
                break;
        }
    }
    std::vector<std::vector<std::string>> All() {
        std::lock_guard lock(mutex_);
        auto all = done_;
        for (auto& [worker, current] : current_) {
            if (current.open) all.push_back(current.lines);
        }
        return all;
    }
    std::size_t Workers() {
        std::lock_guard lock(mutex_);
        return workers_.size();
    }

  private:
    struct Current {
        bool open = false;
        std::vector<std::string> lines;
    };
    std::mutex mutex_;
    std::map<std::thread::id, Current> current_;
    std::vector<std::vector<std::string>> done_;
    std::set<std::thread::id> workers_;
};

// How one peer's attempt ended.
enum class Attempt {
    Served,      // the receiver served the connection and closed it in order
    Refused,     // nothing listened
    Reset,       // turned away: the receiver stopped listening with the peer in its listen queue
    Lost,        // the system forgot the connection in its listen queue (see below)
    Asked,       // an idle peer that the receiver ended only when asked: not at its time-out
    Unanswered,  // never closed: a connection the receiver holds and does not end
    kCount
};

// A peer that never sends and is not closed long after the idle time-out (ten times it) asks
// whether its connection exists at all: an empty line ends the message of a connection that the
// receiver holds (which its time-out should have done), and is reset by the system when nothing
// holds it. That happens when the system's listen queue (five places) overflows in a burst of
// connections: the system drops the last step of a peer's handshake and asks again a second
// later, and the peer takes itself for connected. If the receiver stops listening before then,
// the system forgets the connection without a word; a peer that sends is told by a reset, but
// one that never sends would wait for a close that never comes.
constexpr int kLostAfterMs = 3000;

Attempt Deliver(std::uint16_t port, int id) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return Attempt::Refused;
    const bool idle = id % 5 == 0;  // every fifth peer connects and never sends
    bool sent = true;
    if (!idle) {
        for (const std::string& line : MessageLines(id)) {
            const std::string bytes = line + "\r\n";
            if (id % 5 == 1) {  // a slow sender: a line in two pieces, with pauses
                const std::size_t half = bytes.size() / 2;
                sent = sent && SendAll(fd, bytes.substr(0, half));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sent = sent && SendAll(fd, bytes.substr(half));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                sent = sent && SendAll(fd, bytes);
            }
        }
        shutdown(fd, SHUT_WR);
    }
    Closed closed = sent ? WaitClosed(fd, idle ? kLostAfterMs : 20000) : Closed::Reset;
    bool asked = false;
    if (idle && closed == Closed::TimedOut) {
        asked = true;
        closed = SendAll(fd, "\r\n") ? WaitClosed(fd, 20000) : Closed::Reset;
    }
    close(fd);
    switch (closed) {
        case Closed::InOrder:
            return asked ? Attempt::Asked : Attempt::Served;
        case Closed::Reset:
            return asked ? Attempt::Lost : Attempt::Reset;
        case Closed::TimedOut:
            break;
    }
    return Attempt::Unanswered;
}

}  // namespace

TEST(ReceiverStress, ManyPeersWhileSwitchingOffAndOn) {
    ReceiverLimits limits;
    limits.idleTimeoutMs = 300;
    ReceiverRig rig(limits);
    Messages messages;
    rig.onChange = [&](const TextChange& change, std::thread::id worker) {
        messages.Seen(change, worker);
    };
    const std::uint16_t port = FreePort();
    rig.receiver.Listen(port);

    // The receiver's state as the peers see it: even while it listens, odd while it is switched
    // off or on; an attempt that fails while the count stays even was turned away by a receiver
    // that listened all the while.
    std::atomic<int> spell{0};
    std::atomic<bool> sending{true};
    std::atomic<int> switches{0};
    std::thread toggler([&] {
        while (sending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));  // on for 40 ms
            ++spell;
            rig.receiver.StopListening();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // off for 10 ms
            rig.receiver.Listen(port);
            ++spell;
            ++switches;
        }
    });

    std::atomic<int> attempts[static_cast<int>(Attempt::kCount)] = {};
    std::atomic<int> unexplained{0};  // turned away or lost while the receiver listened throughout
    std::atomic<int> most{0};         // the most attempts one peer needed
    std::vector<std::thread> peers;
    for (int t = 0; t < kThreads; ++t) {
        peers.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                const int id = t * kPerThread + k;
                for (int n = 1;; ++n) {
                    const int before = spell;
                    const Attempt attempt = Deliver(port, id);
                    const bool listenedThroughout = before % 2 == 0 && spell == before;
                    ++attempts[static_cast<int>(attempt)];
                    if (attempt == Attempt::Served || attempt == Attempt::Asked || n == 400) {
                        for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
                        }
                        break;
                    }
                    if (listenedThroughout) ++unexplained;
                    // Tries again a moment later, as a person would.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    for (std::thread& peer : peers) peer.join();
    sending = false;
    toggler.join();

    const int served = attempts[static_cast<int>(Attempt::Served)];
    const int refused = attempts[static_cast<int>(Attempt::Refused)];
    const int reset = attempts[static_cast<int>(Attempt::Reset)];
    const int lost = attempts[static_cast<int>(Attempt::Lost)];
    const int asked = attempts[static_cast<int>(Attempt::Asked)];
    const int unanswered = attempts[static_cast<int>(Attempt::Unanswered)];
    RecordProperty("served", served);
    RecordProperty("refused", refused);
    RecordProperty("reset", reset);
    RecordProperty("lost", lost);
    RecordProperty("asked", asked);
    RecordProperty("unanswered", unanswered);
    RecordProperty("switches", switches);
    EXPECT_EQ(served, kThreads * kPerThread) << "every peer served once";
    EXPECT_EQ(asked, 0) << "idle connections not ended at the idle time-out";
    EXPECT_EQ(unanswered, 0) << "idle connections the receiver held and never ended";
    EXPECT_EQ(unexplained, 0) << "attempts turned away while the receiver listened";
    EXPECT_LT(most, 400) << "a peer that tried again and again";
    EXPECT_GT(switches, 3);
    EXPECT_LE(messages.Workers(), 10u);

    // Each sent message exactly once, its lines whole and in order, nothing of another between.
    std::map<int, int> received;
    std::size_t empty = 0;
    for (const auto& lines : messages.All()) {
        if (lines.empty()) {
            ++empty;
            continue;
        }
        const int id = std::stoi(lines.front().substr(1));
        EXPECT_EQ(lines, MessageLines(id)) << "message " << id;
        ++received[id];
    }
    for (int id = 0; id < kThreads * kPerThread; ++id) {
        if (id % 5 == 0) continue;
        EXPECT_EQ(received[id], 1) << "message " << id;
    }
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kThreads * kPerThread * 4 / 5));
    EXPECT_GE(empty, static_cast<std::size_t>(kThreads * kPerThread / 5));  // the idle peers

    // Closing while peers hold connections open.
    std::vector<int> holding;
    const std::size_t accepted = rig.memo.Count(Kind::Clear);
    for (int k = 0; k < 12; ++k) holding.push_back(ConnectLoopback(port));
    // Every worker has taken one (each empties the text first); the others wait for one.
    EXPECT_TRUE(WaitUntil([&] { return rig.memo.Count(Kind::Clear) >= accepted + 10; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    rig.handover.Close();
    rig.receiver.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    for (const int fd : holding) {
        if (fd >= 0) close(fd);
    }
}
