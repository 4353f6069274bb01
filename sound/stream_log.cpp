// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/stream_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace keylark {
namespace {

// Wraps the backends that the factories make, so that each stream passes its calls on to the inner
// one and notes what came of them. A write that succeeds goes through Written, which logs the
// call, stores its frames at their stream position and moves that position on. Heard then asks the
// inner stream what it has played and how often it ran short, and logs what changed. Each call
// that can find the stream gone sets a shared flag, which Close reads to tell a failed stream from
// one closed in order.
std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class LoggedStream final : public AudioBackend {
  public:
    LoggedStream(std::unique_ptr<AudioBackend> inner, std::string dir,
                 std::shared_ptr<std::atomic<int>> streams)
        : inner_(std::move(inner)), dir_(std::move(dir)), streams_(std::move(streams)) {}
    // The body runs before the members go, so inner_ is still there to be closed, and a stream
    // dropped without a Close still gets its last lines.
    ~LoggedStream() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        // An earlier stream gets its closing lines and gives up its files before the members are
        // set for the next one.
        Close();
        // A refused open returns before the counter moves: it uses up no number and leaves no
        // files.
        if (!inner_->Open(sampleRate, bufferFrames)) return false;
        const std::string base = dir_ + "/stream-" + std::to_string(++*streams_);
        // Either file may fail to open without failing the stream: Line skips a null log_, and
        // Store a negative frames_.
        log_ = std::fopen((base + ".log").c_str(), "w");
        frames_ = ::open((base + ".s16").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        written_ = 0;
        lost_ = false;
        // Below any real position, so that even a first report of 0 counts as a change and is
        // logged.
        played_ = -1;
        underflows_ = 0;
        Line("open %" PRId64 " %d %s", NowUs(), sampleRate, inner_->Name().c_str());
        // A server that tells how often it ran short says so from the start.
        if (inner_->Underflows() >= 0) Line("underflows 0 %" PRId64, NowUs());
        return true;
    }
    bool Write(std::span<const std::int16_t> frames) override {
        // Taken before the call, because Written moves written_ on.
        const std::int64_t at = written_;
        const std::int64_t before = NowUs();
        const bool ok = inner_->Write(frames);
        Written(at, frames, before, ok);
        return ok;
    }
    bool TakesAhead() const override { return inner_->TakesAhead(); }
    Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs) override {
        const Room room = inner_->WaitForRoom(frames, timeoutUs);
        // Set anew by each call: room found later clears an earlier timeout, so only the last
        // outcome counts at Close.
        lost_ = room != Room::Ready;
        Heard();
        return room;
    }
    bool WriteAhead(std::span<const std::int16_t> frames, std::size_t roomFrames) override {
        const std::int64_t at = written_;
        const std::int64_t before = NowUs();
        const bool ok = inner_->WriteAhead(frames, roomFrames);
        Written(at, frames, before, ok);
        return ok;
    }
    bool CatchesUp() const override { return inner_->CatchesUp(); }
    bool CutsWhenStalled() const override { return inner_->CutsWhenStalled(); }
    bool Alive() override {
        const bool alive = inner_->Alive();
        lost_ = !alive;
        Heard();
        return alive;
    }
    std::int64_t PlayedFrames() const override { return inner_->PlayedFrames(); }
    std::int64_t Underflows() const override { return inner_->Underflows(); }
    bool Rewrite(std::int64_t at, std::span<const std::int16_t> frames) override {
        const bool ok = inner_->Rewrite(at, frames);
        if (ok) {
            Line("rewrite %" PRId64 " %zu %" PRId64, at, frames.size(), NowUs());
            // written_ stays where it is: these frames replace some already counted, and the next
            // write still goes behind the last one.
            Store(at, frames);
        }
        return ok;
    }
    std::optional<StreamPoint> WhereNow(std::int64_t timeoutUs) override {
        return inner_->WhereNow(timeoutUs);
    }
    void Interrupt() override { inner_->Interrupt(); }
    bool WriteAtReadPoint(std::span<const std::int16_t> frames) override {
        const std::int64_t at = written_;
        const std::int64_t before = NowUs();
        const bool ok = inner_->WriteAtReadPoint(frames);
        Written(at, frames, before, ok);
        return ok;
    }
    void Close() override {
        // Closed first, so the times logged below are taken once the backend has returned.
        inner_->Close();
        if (log_ != nullptr) {
            // Closed after the server went, or after no room came (a stream given up).
            if (lost_) Line("failed %" PRId64, NowUs());
            Line("close %" PRId64, NowUs());
            std::fclose(log_);
            log_ = nullptr;
        }
        if (frames_ >= 0) {
            ::close(frames_);
            frames_ = -1;
        }
    }
    std::string Name() const override { return inner_->Name(); }
    OpenFailure Failure() const override { return inner_->Failure(); }

  private:
    template <typename... A>
    void Line(const char* format, A... a) {
        if (log_ == nullptr) return;
        std::fprintf(log_, format, a...);
        std::fputc('\n', log_);
        // Flushed line by line, so that the log is complete up to the last event even if the
        // program is killed.
        std::fflush(log_);
    }
    void Store(std::int64_t at, std::span<const std::int16_t> frames) {
        if (frames_ < 0) return;
        // The log is a measurement: a frame it cannot keep is its own loss, not the stream's.
        if (::pwrite(frames_, frames.data(), frames.size_bytes(), at * 2) < 0) return;
    }
    // A failed write leaves no line and no frames, and the position stays. With 480 frames written
    // at 960, written_ becomes 1440.
    void Written(std::int64_t at, std::span<const std::int16_t> frames, std::int64_t beforeUs,
                 bool ok) {
        lost_ = !ok;
        if (!ok) return;
        Line("write %" PRId64 " %zu %" PRId64 " %" PRId64, at, frames.size(), beforeUs, NowUs());
        Store(at, frames);
        written_ = at + static_cast<std::int64_t>(frames.size());
        Heard();
    }
    // What the server said it had played, and how often it ran short, when that changed.
    void Heard() {
        if (const std::int64_t played = inner_->PlayedFrames(); played != played_) {
            played_ = played;
            Line("played %" PRId64 " %" PRId64, played, NowUs());
        }
        // A backend that does not count reports a negative number, which never exceeds the 0 this
        // starts from.
        if (const std::int64_t n = inner_->Underflows(); n > underflows_) {
            underflows_ = n;
            Line("underflows %" PRId64 " %" PRId64, n, NowUs());
        }
    }

    std::unique_ptr<AudioBackend> inner_;
    const std::string dir_;
    std::shared_ptr<std::atomic<int>> streams_;
    std::FILE* log_ = nullptr;
    int frames_ = -1;
    std::int64_t written_ = 0;
    bool lost_ = false;  // the last call found the stream gone, or no room
    std::int64_t played_ = -1;
    std::int64_t underflows_ = 0;
};

}  // namespace

std::vector<AudioBackendFactory> LoggedBackends(std::vector<AudioBackendFactory> backends,
                                                const std::string& dir) {
    // One counter shared by all the factories and their streams, atomic so that opens on different
    // threads get different numbers.
    auto streams = std::make_shared<std::atomic<int>>(0);
    for (AudioBackendFactory& make : backends) {
        // The old factory is moved into the lambda before the lambda takes its place in the
        // vector, so the order of the backends stays.
        make = [make = std::move(make), dir, streams]() -> std::unique_ptr<AudioBackend> {
            std::unique_ptr<AudioBackend> inner = make();
            if (!inner) return nullptr;
            return std::make_unique<LoggedStream>(std::move(inner), dir, streams);
        };
    }
    return backends;
}

}  // namespace keylark
