// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/tcp_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "keying/keylark_error.h"

namespace keylark {

namespace {

int NewEventFd() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw KeylarkError(Tr("TcpReceiver", "接收器无法启动：系统资源不足"));
    return fd;
}

void Signal(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(eventFd, &one, sizeof one);
}

void Drain(int eventFd) {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(eventFd, &value, sizeof value);
}

// The steady clock's time [ns].
std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UiText ListenFailure(std::uint16_t port, int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return Tr("TcpReceiver", "接收器未打开：端口 %1 需要管理员权限").Arg(port);
        case EADDRINUSE:
            return Tr("TcpReceiver", "接收器未打开：端口 %1 已被占用").Arg(port);
        default:
            return Tr("TcpReceiver", "接收器未打开：端口 %1 无法监听（错误 %2）")
                .Arg(port)
                .Arg(error);
    }
}

}  // namespace

LineReader::LineReader(int fd, int stopFd, int idleTimeoutMs, std::size_t maxBytes,
                       ReceivedBudget& budget, int giveWayFd, ReaderWatch* watch)
    : fd_(fd),
      stopFd_(stopFd),
      idleTimeoutMs_(idleTimeoutMs),
      maxBytes_(maxBytes),
      budget_(budget),
      giveWayFd_(giveWayFd),
      watch_(watch) {}

// Alternates between cutting a line from pending_ and receiving more. Once the stream has ended,
// leftover bytes without a CR LF come out as one last line.
bool LineReader::Next(std::string& line) {
    for (;;) {
        if (NextBuffered(line)) return true;
        if (ended_) {
            if (pending_.empty()) return false;
            // Counted before the move, after which the size of pending_ is unspecified.
            taken_ += pending_.size();
            line = std::move(pending_);
            pending_.clear();
            searched_ = 0;
            return true;
        }
        Receive();
    }
}

bool LineReader::NextBuffered(std::string& line) {
    // Resumes where the last search gave up: with "abc" and a CR pending, searched_ becomes 3, so
    // an LF arriving next completes a break found at 3.
    const std::size_t at = pending_.find("\r\n", searched_);
    if (at == std::string::npos) {
        // A CR at the very end may still be followed by its LF.
        searched_ = pending_.empty() ? 0 : pending_.size() - 1;
        return false;
    }
    line.assign(pending_, 0, at);
    pending_.erase(0, at + 2);
    searched_ = 0;
    // Includes the line break, so that taken_ can be set against received_, which counts raw
    // bytes.
    taken_ += at + 2;
    return true;
}

void LineReader::Limit() {
    // The stream is cut only if more of it is there; a peer that has closed has said all.
    ended_ = true;
    char next = 0;
    // The peek leaves the byte in the stream and does not wait; 0 (closed) and -1 (nothing there
    // yet) both leave limited_ false.
    limited_ = recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void LineReader::Receive() {
    // A negative give-way descriptor is left out by poll().
    pollfd waits[3] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {giveWayFd_, POLLIN, 0}};
    if (watch_) watch_->waitingSince.store(SteadyNs(), std::memory_order_relaxed);
    const int ready = poll(waits, 3, idleTimeoutMs_);
    if (watch_) watch_->waitingSince.store(0, std::memory_order_relaxed);
    if (ready < 0) {
        if (errno != EINTR) ended_ = true;
        return;
    }
    if (waits[1].revents != 0) {
        stopped_ = ended_ = true;
        return;
    }
    if (ready == 0 || waits[2].revents != 0) {
        ended_ = true;  // idle for too long, or a new peer takes the worker
        return;
    }
    // Something is there (bytes or the end): what may still be taken of it.
    if (received_ >= maxBytes_) return Limit();
    const std::size_t room = budget_.Take(std::min(kReceiveBytes, maxBytes_ - received_));
    if (room == 0) return Limit();
    char buffer[kReceiveBytes];
    const ssize_t n = recv(fd_, buffer, room, 0);
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    budget_.GiveBack(room - got);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        ended_ = true;  // the end of the stream, or a receive failure
        return;
    }
    pending_.append(buffer, got);
    received_ += got;
    if (watch_) watch_->received.fetch_add(got, std::memory_order_relaxed);
}

TcpReceiver::TcpReceiver(HandOver handOver, Apply apply, ReceiverLimits limits, Report report)
    : handOver_(std::move(handOver)),
      apply_(std::move(apply)),
      report_(std::move(report)),
      limits_(limits),
      budget_(limits.maxTextBytes, limits.maxTextLines) {
    wakeListener_ = NewEventFd();
    stopWorkers_ = NewEventFd();
}

TcpReceiver::~TcpReceiver() {
    // The threads poll both descriptors, so they must have ended before these are closed.
    Shutdown();
    close(wakeListener_);
    close(stopWorkers_);
}

void TcpReceiver::Listen(std::uint16_t port) {
    // The old listener goes first, so a failure below leaves none running.
    StopListening();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw KeylarkError(ListenFailure(port, errno));
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, limits_.backlog) != 0) {
        // Saved at once, since close may overwrite errno.
        const int error = errno;
        close(fd);
        throw KeylarkError(ListenFailure(port, error));
    }
    socklen_t length = sizeof address;
    // For port 0 the system picks a free port; this reads back which one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
    {
        std::lock_guard lock(mutex_);
        stopListening_ = false;
    }
    listener_ = std::thread([this, fd] { ListenLoop(fd); });
}

void TcpReceiver::StopListening() {
    if (!listener_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex; otherwise the listener could test its condition, miss the
        // notification and sleep on.
        stopListening_ = true;
    }
    workerFree_.notify_all();
    // The notification reaches a listener waiting for a worker, this signal one that sits in poll.
    Signal(wakeListener_);
    listener_.join();
    // Only after the join, or the listener might miss the signal; left undrained, it would end the
    // next listener at once.
    Drain(wakeListener_);
    close(listenFd_);  // peers still in the listen queue are turned away
    listenFd_ = -1;
    port_ = 0;
}

void TcpReceiver::ListenLoop(int listenFd) {
    const auto maxWorkers = static_cast<std::size_t>(limits_.maxWorkers);
    // How often a peer that waits for a worker looks again for a slow connection to take it from.
    constexpr auto kLookAgain = std::chrono::milliseconds(50);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopListening_ || shuttingDown_) return;
                // Accepted peers that no worker will take unless a connection gives way.
                const std::size_t givingWay = static_cast<std::size_t>(std::count_if(
                    held_.begin(), held_.end(), [](const Held* h) { return h->givingWay; }));
                std::size_t unserved = queue_.size() > idle_ ? queue_.size() - idle_ : 0;
                unserved = unserved > givingWay ? unserved - givingWay : 0;
                while (unserved > 0 && MakeRoom()) {
                    --unserved;
                    placed_.insert(queue_.back());
                    // Said once a newcomer's message is in (a box would hold it up).
                    if (!fullSaid_) fullSaid_ = unsaid_ = true;
                }
                if (unserved > 0) {
                    workerFree_.wait_for(lock, kLookAgain);
                    continue;
                }
                // One more peer may be taken in while a worker is free, may be made, or may be
                // freed by a connection that is not yet giving way.
                if (idle_ > queue_.size() || workers_.size() < maxWorkers ||
                    held_.size() > givingWay) {
                    break;
                }
                workerFree_.wait(lock);
            }
            if (idle_ <= queue_.size() && workers_.size() < maxWorkers) {
                ++idle_;
                workers_.emplace_back([this] { WorkLoop(); });
            }
        }
        pollfd waits[2] = {{listenFd, POLLIN, 0}, {wakeListener_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents != 0) return;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: give the system a moment rather than spin.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(fd);
        }
        workArrived_.notify_one();
    }
}

bool TcpReceiver::MakeRoom() {
    const std::int64_t now = SteadyNs();
    Held* slowest = nullptr;
    std::int64_t longest = -1;
    for (Held* h : held_) {
        if (h->giveWayFd < 0 || h->givingWay) continue;
        const ConnectionPace pace{h->taken, h->watch.waitingSince.load(std::memory_order_relaxed),
                                  h->watch.received.load(std::memory_order_relaxed)};
        const std::optional<std::int64_t> waited = GiveWayWait(limits_.giveWay, pace, now);
        if (waited && *waited > longest) {
            slowest = h;
            longest = *waited;
        }
    }
    if (!slowest) return false;
    slowest->givingWay = true;
    Signal(slowest->giveWayFd);
    return true;
}

void TcpReceiver::WorkLoop() {
    Held held;
    // Without a descriptor of its own (the system is out of them) this worker's peers never give
    // way; they still end at the idle time-out.
    held.giveWayFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (;;) {
        int fd = -1;
        bool placed = false;  // this peer took the place of a slow one
        {
            std::unique_lock lock(mutex_);
            workArrived_.wait(lock, [&] { return shuttingDown_ || !queue_.empty(); });
            if (shuttingDown_) break;
            fd = queue_.front();
            queue_.pop_front();
            placed = placed_.erase(fd) > 0;
            --idle_;
            if (held.giveWayFd >= 0) Drain(held.giveWayFd);  // a call that came too late
            held.givingWay = false;
            held.taken = SteadyNs();
            held.watch.waitingSince.store(0, std::memory_order_relaxed);
            held.watch.received.store(0, std::memory_order_relaxed);
            held_.push_back(&held);
        }
        workerFree_.notify_all();  // the listener may make room in this connection later
        Serve(fd, held);
        bool say = false;
        {
            std::lock_guard lock(mutex_);
            held_.erase(std::find(held_.begin(), held_.end(), &held));
            ++idle_;
            if (idle_ > queue_.size()) fullSaid_ = false;  // a worker is free: the spell is over
            if (placed && unsaid_) say = !(unsaid_ = false);
        }
        if (say && report_) report_(TurnedAwayMessage(limits_.maxWorkers));
        workerFree_.notify_all();
    }
    if (held.giveWayFd >= 0) close(held.giveWayFd);
}

void TcpReceiver::Serve(int fd, Held& held) {
    budget_.Begin();
    LineReader reader(fd, stopWorkers_, limits_.idleTimeoutMs, limits_.maxMessageBytes, budget_,
                      held.giveWayFd, &held.watch);
    std::size_t passed = 0;  // of the bytes received, those handed over with their lines
    bool cut = false;
    const auto finish = [&] {
        shutdown(fd, SHUT_RDWR);
        close(fd);
        budget_.GiveBack(reader.Received() - passed);
        const std::optional<std::size_t> kept = budget_.End(cut && !reader.Stopped());
        if (kept && report_ && !reader.Stopped()) report_(CutMessage(*kept));
    };
    if (!Make({TextChange::Kind::Clear, {}}, 0, &cut)) return finish();
    std::size_t lines = 0;     // received
    std::size_t appended = 0;  // of them, those the text took
    bool ended = false;
    std::string line;
    while (!ended && !cut && lines < limits_.maxMessageLines) {
        if (!reader.Next(line) || line.empty()) break;
        TextChange batch{TextChange::Kind::AppendLines, {std::move(line)}};
        // The lines already received go with it.
        while (lines + batch.lines.size() < limits_.maxMessageLines && reader.NextBuffered(line)) {
            if (line.empty()) {
                ended = true;  // the empty line ends the message
                break;
            }
            batch.lines.push_back(std::move(line));
        }
        if (reader.Stopped()) return finish();
        lines += batch.lines.size();
        const std::size_t bytes = reader.Taken() - passed;
        const std::optional<std::size_t> made = Make(std::move(batch), bytes, &cut);
        if (!made) return finish();
        passed += bytes;
        appended += *made;
    }
    if (reader.Stopped()) return finish();
    // A stream that goes on past the bound of its own lines, or that its reader cut.
    if (!ended && !cut && lines >= limits_.maxMessageLines) {
        cut = reader.Next(line) && !line.empty();
    }
    cut = cut || (!ended && reader.Limited());
    if (appended > 0) Make({TextChange::Kind::DropLastBreak, {}}, 0, &cut);
    finish();
}

std::optional<std::size_t> TcpReceiver::Make(TextChange change, std::size_t bytes, bool* cut) {
    struct Handed {
        TextChange change;
        bool cut = false;
    };
    // Shared with the work: the worker does not wait for it once the hand-over has closed.
    auto handed = std::make_shared<Handed>(Handed{std::move(change)});
    const bool made = handOver_([this, handed, bytes] {
        std::vector<std::string>& lines = handed->change.lines;
        if (handed->change.kind == TextChange::Kind::Clear) budget_.Emptied();
        // Asked within the handed-over work, next to the change itself, so that the count fits the
        // text. With room for 2, a batch of 5 keeps its first 2 lines and is marked as cut.
        const std::size_t room = budget_.LinesRoom();
        if (lines.size() > room) {
            lines.resize(room);
            handed->cut = true;
        }
        // All the batch's bytes leave the reserve, those of dropped lines too; the new length
        // accounts for what was kept.
        budget_.Added(bytes, lines.size(), apply_(handed->change));
    });
    if (!made) return std::nullopt;
    if (handed->cut) *cut = true;
    return handed->change.lines.size();
}

UiText CutMessage(std::size_t kept) {
    return Tr("TcpReceiver", "收到的文本超出上限，多余的部分已丢弃：练习文本保留了 %1 个字符")
        .Arg(kept);
}

UiText TurnedAwayMessage(int workers) {
    return Tr("TcpReceiver",
              "接收器的 %1 个连接都已占用：最久没有发来数据的连接已断开，让位给新的连接")
        .Arg(workers);
}

void TcpReceiver::Shutdown() {
    // With the listener gone, no more workers are started and no more sockets queued.
    StopListening();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        // Taken out under the lock but joined without it, because a worker needs mutex_ to get out
        // of WorkLoop. A second call finds nothing to join.
        workers.swap(workers_);
    }
    workArrived_.notify_all();
    Signal(stopWorkers_);  // never drained: every read from now on ends at once
    for (std::thread& worker : workers) worker.join();
    std::lock_guard lock(mutex_);
    // Accepted but not served: WorkLoop leaves on shuttingDown_ without emptying the queue.
    for (const int fd : queue_) close(fd);
    queue_.clear();
}

}  // namespace keylark
