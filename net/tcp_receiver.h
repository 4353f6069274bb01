// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The network receiver: a TCP server that reads each connection as one message of CR LF lines
// and hands every change of the practice text to the user-interface thread.
//
// Threads: Listen() starts a listening thread; accepted connections are served by worker
// threads (at most ReceiverLimits::maxWorkers, created as needed, kept for the next
// connection). A worker only reads; each change of the text goes through the hand-over to the
// user-interface thread, which returns once the change has been made (or false when it never
// will be: the program is closing).
//
// Slow peers cannot hold the receiver: while every worker is busy, a new peer is still accepted,
// and it takes the worker of a connection that is slow to send (net/give_way.h: one that has
// waited a second for its next byte, or sends less than 512 bytes a second), the one that has
// waited longest. That connection ends as if its stream had ended there: its lines stay as
// received, the bytes after its last line break are its last line. Nothing bounds how long a
// peer may take, or how slowly it sends, while no one else wants its worker; so an honest sender
// on a slow or stalling network is cut only when the receiver is full, someone waits, and it is
// the slowest of them all (and a new message empties the practice text anyway). When no
// connection is slow, the new peer waits for a worker, and further peers wait in the system's
// listen queue. That peers were turned away is said once for each spell in which every worker
// stays busy.
//
// What the received text holds is bounded over all connections together (ReceivedBudget), and
// what one connection delivers on its own; a stream that meets a bound is cut there and ends as
// a message that ended there. That text was cut is said once, when no connection is left, with
// the length the text kept.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keying/ui_text.h"
#include "net/give_way.h"
#include "net/received_budget.h"

namespace keylark {

// One change of the practice text asked for by a connection.
struct TextChange {
    enum class Kind {
        Clear,          // the connection was accepted: empty the text (no change raised)
        AppendLines,    // lines arrived: append each in turn as a line of the text box, each
                        // append a change of its own
        DropLastBreak,  // the message has ended: remove the line break the last append left, if
                        // the text still ends in one (net/received_text.h)
    };
    Kind kind;
    std::vector<std::string> lines;  // the lines' bytes (8-bit text) for AppendLines
};

struct ReceiverLimits {
    // A connection that sends nothing for this long is closed as if its stream had ended [ms].
    int idleTimeoutMs = 30000;
    // What one connection may deliver; the rest of its stream is dropped [bytes].
    std::size_t maxMessageBytes = std::size_t{8} << 20;
    std::size_t maxMessageLines = 200000;
    // What the practice text may hold of all connections together, from one emptying of it to
    // the next (each new message empties it), line breaks included [bytes, lines].
    std::size_t maxTextBytes = std::size_t{8} << 20;
    std::size_t maxTextLines = 200000;
    int maxWorkers = 10;
    int backlog = 5;
    // Which connection gives way to a new peer while every worker is busy.
    GiveWayRule giveWay;
};

// What the listening thread sees of a connection's reader.
struct ReaderWatch {
    std::atomic<std::int64_t> waitingSince{0};  // the reader waits for bytes; 0: it does not [ns]
    std::atomic<std::size_t> received{0};       // [bytes]
};

class TcpReceiver {
  public:
    // Runs the work on the user-interface thread and returns once it has been done there; false
    // when it never will be (the program is closing). Work that has been handed over never starts
    // after Shutdown() has returned.
    using HandOver = std::function<bool(std::function<void()> work)>;
    // Makes a change of the practice text, on the user-interface thread; the text's length
    // afterwards [8-bit characters].
    using Apply = std::function<std::size_t(const TextChange& change)>;
    // Says (in the user's language) that received text was cut at a bound and how much the text
    // kept; from a worker, without waiting. Once per message, however many connections met a
    // bound.
    // Also says that peers have been turned away to make room for new ones (TurnedAwayMessage):
    // once for each spell in which every worker stays busy, when the first message of a peer that
    // took a place is in (a box opened before would hold the message up).
    using Report = std::function<void(const UiText& message)>;

    TcpReceiver(HandOver handOver, Apply apply, ReceiverLimits limits = {}, Report report = {});
    ~TcpReceiver();
    TcpReceiver(const TcpReceiver&) = delete;
    TcpReceiver& operator=(const TcpReceiver&) = delete;

    // Listens on all local addresses. Throws KeylarkError (in the user's language) when the port
    // cannot be bound or listened on; the receiver then stays off.
    void Listen(std::uint16_t port);
    // Stops listening at once. Messages that are being received go on to their end.
    void StopListening();
    bool Listening() const { return listener_.joinable(); }
    // The port listened on (the system's choice for port 0); 0 while not listening.
    std::uint16_t ListeningPort() const { return port_; }

    // Stops listening, ends every connection and joins every thread. A worker that waits in the
    // hand-over must be released by it (the hand-over returns false once the program closes), so
    // close the hand-over first.
    void Shutdown();

  private:
    // A connection being served, as the listening thread may make it give way.
    struct Held {
        int giveWayFd = -1;      // eventfd of its worker: give way to a new peer
        std::int64_t taken = 0;  // when the worker took it [ns]; guarded by mutex_
        bool givingWay = false;  // guarded by mutex_
        ReaderWatch watch;
    };

    void ListenLoop(int listenFd);
    void WorkLoop();
    void Serve(int fd, Held& held);
    // Under mutex_: makes the slow connection that has waited longest give way; false when none
    // may.
    bool MakeRoom();
    // Hands the change over and counts it as it is made. Received lines beyond the text's bound
    // are dropped there (then *cut is set): `bytes` is the room their reader took for them. The
    // lines the text took; nothing when the change will never be made.
    std::optional<std::size_t> Make(TextChange change, std::size_t bytes, bool* cut);

    HandOver handOver_;
    Apply apply_;
    Report report_;
    const ReceiverLimits limits_;
    ReceivedBudget budget_;
    int wakeListener_ = -1;  // eventfd: the listening thread is to stop
    int stopWorkers_ = -1;   // eventfd: the receiver shuts down, every read ends
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread listener_;

    std::mutex mutex_;
    std::condition_variable workArrived_;  // for the workers
    std::condition_variable workerFree_;   // for the listening thread
    std::deque<int> queue_;                // accepted connections not yet taken by a worker
    std::size_t idle_ = 0;                 // workers that are not serving a connection
    std::vector<std::thread> workers_;
    std::vector<Held*> held_;  // the connections being served
    bool fullSaid_ = false;    // turning a peer away has been said while every worker stays busy
    bool unsaid_ = false;      // peers gave way, not yet said
    std::set<int> placed_;     // accepted peers that took the place of a slow one
    bool stopListening_ = false;
    bool shuttingDown_ = false;
};

// The message that says the received text was cut, with the length the text kept.
UiText CutMessage(std::size_t kept);
// The message that says peers were turned away to make room for new ones, with the number of
// workers that were all busy.
UiText TurnedAwayMessage(int workers);

// The lines that arrive together in one receive go over to the user-interface thread in one
// hand-over; each is still a change of its own there, and the worker waits for all of them.
//
// Reads a connection's stream as CR LF lines, taking at most 511 bytes per receive, each within
// the room the budget gives. The stream ends at its real end, at a receive failure, after the
// idle time-out, when the give-way descriptor becomes readable (a new peer takes the worker),
// when the stop descriptor becomes readable (then Stopped() is true), or, while more is to come,
// when the connection has delivered the most bytes allowed or the budget has no room left (then
// Limited() is true). `watch`, when given, follows its waits and what it receives.
class LineReader {
  public:
    LineReader(int fd, int stopFd, int idleTimeoutMs, std::size_t maxBytes, ReceivedBudget& budget,
               int giveWayFd = -1, ReaderWatch* watch = nullptr);

    // The next line, without its separator. At the end of the stream the bytes after the last
    // separator are the last line; false when nothing is left.
    bool Next(std::string& line);
    // The next line if the bytes received so far hold all of it (with its separator); receives
    // nothing.
    bool NextBuffered(std::string& line);
    bool Stopped() const { return stopped_; }
    bool Limited() const { return limited_; }
    // The bytes received so far, and those of them taken as lines (separators included).
    std::size_t Received() const { return received_; }
    std::size_t Taken() const { return taken_; }

    static constexpr std::size_t kReceiveBytes = 511;

  private:
    void Receive();
    // Reading stops short of the stream's end: limited when more is to come.
    void Limit();

    int fd_;
    int stopFd_;
    int idleTimeoutMs_;
    std::size_t maxBytes_;
    ReceivedBudget& budget_;
    int giveWayFd_;
    ReaderWatch* watch_;
    std::size_t received_ = 0;
    std::size_t taken_ = 0;
    std::string pending_;
    std::size_t searched_ = 0;  // pending_[0, searched_) holds no separator start
    bool ended_ = false;
    bool stopped_ = false;
    bool limited_ = false;
};

}  // namespace keylark
