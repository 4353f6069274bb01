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
#include <string_view>

#include "keying/keylark_error.h"

namespace keylark {

namespace {

int NewEventFd() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw KeylarkError("接收器无法启动：系统资源不足");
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

std::string ListenFailure(std::uint16_t port, int error) {
    const std::string where = "接收器未打开：端口 " + std::to_string(port);
    switch (error) {
        case EACCES:
        case EPERM:
            return where + " 需要管理员权限";
        case EADDRINUSE:
            return where + " 已被占用";
        default:
            return where + " 无法监听（错误 " + std::to_string(error) + "）";
    }
}

}  // namespace

LineReader::LineReader(int fd, int stopFd, int idleTimeoutMs, std::size_t maxBytes)
    : fd_(fd), stopFd_(stopFd), idleTimeoutMs_(idleTimeoutMs), maxBytes_(maxBytes) {}

bool LineReader::Next(std::string& line) {
    for (;;) {
        const std::size_t at = pending_.find("\r\n", searched_);
        if (at != std::string::npos) {
            line.assign(pending_, 0, at);
            pending_.erase(0, at + 2);
            searched_ = 0;
            return true;
        }
        // A CR at the very end may still be followed by its LF.
        searched_ = pending_.empty() ? 0 : pending_.size() - 1;
        if (ended_) {
            if (pending_.empty()) return false;
            line = std::move(pending_);
            pending_.clear();
            searched_ = 0;
            return true;
        }
        Receive();
    }
}

bool LineReader::NextBuffered(std::string& line) {
    const std::size_t at = pending_.find("\r\n", searched_);
    if (at == std::string::npos) {
        searched_ = pending_.empty() ? 0 : pending_.size() - 1;
        return false;
    }
    line.assign(pending_, 0, at);
    pending_.erase(0, at + 2);
    searched_ = 0;
    return true;
}

void LineReader::Receive() {
    if (received_ >= maxBytes_) {
        ended_ = true;  // what is left of the stream is dropped with the connection
        return;
    }
    pollfd waits[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int ready = poll(waits, 2, idleTimeoutMs_);
    if (ready < 0) {
        if (errno != EINTR) ended_ = true;
        return;
    }
    if (waits[1].revents != 0) {
        stopped_ = ended_ = true;
        return;
    }
    if (ready == 0) {
        ended_ = true;  // idle for too long
        return;
    }
    char buffer[kReceiveBytes];
    const std::size_t want = std::min(kReceiveBytes, maxBytes_ - received_);
    const ssize_t n = recv(fd_, buffer, want, 0);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        ended_ = true;  // the end of the stream, or a receive failure
        return;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    received_ += static_cast<std::size_t>(n);
}

TcpReceiver::TcpReceiver(HandOver handOver, ReceiverLimits limits)
    : handOver_(std::move(handOver)), limits_(limits) {
    wakeListener_ = NewEventFd();
    stopWorkers_ = NewEventFd();
}

TcpReceiver::~TcpReceiver() {
    Shutdown();
    close(wakeListener_);
    close(stopWorkers_);
}

void TcpReceiver::Listen(std::uint16_t port) {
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
        const int error = errno;
        close(fd);
        throw KeylarkError(ListenFailure(port, error));
    }
    socklen_t length = sizeof address;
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
        stopListening_ = true;
    }
    workerFree_.notify_all();
    Signal(wakeListener_);
    listener_.join();
    Drain(wakeListener_);
    close(listenFd_);  // peers still in the listen queue are turned away
    listenFd_ = -1;
    port_ = 0;
}

void TcpReceiver::ListenLoop(int listenFd) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto maxWorkers = static_cast<std::size_t>(limits_.maxWorkers);
            workerFree_.wait(lock, [&] {
                return stopListening_ || shuttingDown_ || idle_ > queue_.size() ||
                       workers_.size() < maxWorkers;
            });
            if (stopListening_ || shuttingDown_) return;
            if (idle_ <= queue_.size()) {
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

void TcpReceiver::WorkLoop() {
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(mutex_);
            workArrived_.wait(lock, [&] { return shuttingDown_ || !queue_.empty(); });
            if (shuttingDown_) return;
            fd = queue_.front();
            queue_.pop_front();
            --idle_;
        }
        Serve(fd);
        {
            std::lock_guard lock(mutex_);
            ++idle_;
        }
        workerFree_.notify_all();
    }
}

void TcpReceiver::Serve(int fd) {
    const auto finish = [fd] {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    };
    if (!handOver_({TextChange::Kind::Clear, {}})) return finish();
    LineReader reader(fd, stopWorkers_, limits_.idleTimeoutMs, limits_.maxMessageBytes);
    std::size_t lines = 0;
    bool ended = false;
    std::string line;
    while (!ended && lines < limits_.maxMessageLines) {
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
        if (reader.Stopped() || !handOver_(batch)) return finish();
        lines += batch.lines.size();
    }
    if (reader.Stopped()) return finish();
    if (lines > 0) handOver_({TextChange::Kind::DropLastBreak, {}});
    finish();
}

void TcpReceiver::Shutdown() {
    StopListening();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        workers.swap(workers_);
    }
    workArrived_.notify_all();
    Signal(stopWorkers_);  // never drained: every read from now on ends at once
    for (std::thread& worker : workers) worker.join();
    std::lock_guard lock(mutex_);
    for (const int fd : queue_) close(fd);
    queue_.clear();
}

}  // namespace keylark
