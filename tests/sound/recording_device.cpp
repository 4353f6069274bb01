// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/recording_device.h"

#include <algorithm>
#include <utility>

namespace keylark {

class RecordingBackend final : public AudioBackend {
  public:
    explicit RecordingBackend(RecordingDevice& device) : device_(device) {}
    ~RecordingBackend() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        std::int64_t waitUs = 0;
        {
            std::lock_guard lock(device_.mutex_);
            waitUs = device_.stallEndsUs_;
        }
        // A server that stands still answers once it goes on.
        if (device_.time_.NowUs() < waitUs) device_.time_.SleepUntilUs(waitUs);
        std::lock_guard lock(device_.mutex_);
        ++device_.openAttempts_;
        if (device_.refusing_ || (device_.down_ && device_.time_.NowUs() < device_.backUs_)) {
            return false;
        }
        takesAhead_ = device_.takesAhead_;
        cuts_ = device_.cutsWhenStalled_;
        paced_ = device_.paced_;
        mayCatchUp_ = device_.mayCatchUp_;
        latencyFrames_ = device_.latencyUs_ * sampleRate / 1'000'000;
        played_ = 0;
        rate_ = sampleRate;
        buffer_ = bufferFrames;
        written_ = 0;
        dry_ = 0;
        lostUntil_ = 0;
        openedUs_ = device_.time_.NowUs();
        // A server that has come after a kill.
        if (device_.down_) startDelayUs_ = device_.slowStartUs_;
        device_.streams_.push_back({sampleRate, openedUs_, openedUs_ + startDelayUs_, -1, {}});
        index_ = device_.streams_.size() - 1;
        open_ = true;
        return true;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        return WriteAhead(frames, frames.size());
    }

    bool TakesAhead() const override { return takesAhead_; }

    Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs) override {
        if (!takesAhead_) return Room::Ready;
        Stall();
        if (const std::int64_t nowUs = device_.time_.NowUs(); nowUs < cutStallEndsUs_) {
            // Standing still, its clock playing on without the stream.
            const std::int64_t untilUs =
                timeoutUs < 0 ? cutStallEndsUs_ : std::min(cutStallEndsUs_, nowUs + timeoutUs);
            device_.time_.SleepUntilUs(untilUs);
            if (untilUs < cutStallEndsUs_) return Room::Late;
        }
        NotePlayed();
        const std::int64_t waiting = written_ + static_cast<std::int64_t>(frames) - buffer_;
        if (waiting > 0 && paced_ &&
            device_.time_.SleepOrWake(openedUs_ + waiting * 1'000'000 / rate_, interrupt_)) {
            return Room::Late;
        }
        return Room::Ready;
    }

    // Where the device's clock stands, in the writer's frames (not those it played while the
    // stream ran dry): it takes a rewrite of anything it has not yet taken. A device written
    // directly (one that takes nothing ahead) cannot tell.
    std::optional<StreamPoint> WhereNow(std::int64_t) override {
        if (!takesAhead_) return std::nullopt;
        std::lock_guard lock(device_.mutex_);
        if (!open_) return std::nullopt;
        return StreamPoint{HeardTo() - dry_, TakenTo() - dry_};
    }
    void Interrupt() override { device_.time_.Wake(interrupt_); }

    bool CutsWhenStalled() const override { return cuts_; }
    bool CatchesUp() const override { return mayCatchUp_; }

    std::int64_t PlayedFrames() const override { return played_; }

    bool WriteAhead(std::span<const std::int16_t> frames, std::size_t roomFrames) override {
        // A stream that takes frames ahead is held in the wait for room, not in a write.
        if (!takesAhead_) Stall();
        {
            std::lock_guard lock(device_.mutex_);
            if (!open_) return false;
            auto& recorded = device_.streams_[index_].frames;
            if (KilledLocked()) return false;
            // Catching up, frames that come after the device has passed their place are heard
            // as silence.
            const std::int64_t playedTo = (device_.time_.NowUs() - openedUs_) * rate_ / 1'000'000;
            behind_ = behind_ && playedTo >= written_ + static_cast<std::int64_t>(frames.size());
            // The stream ran dry: the device played silence meanwhile, and plays what comes now
            // at once, from where it reads: what of it the device would hold by now (its latency)
            // falls where it has already played silence, and is lost.
            if (!behind_ && paced_ && playedTo > written_) {
                recorded.insert(recorded.end(), static_cast<std::size_t>(playedTo - written_), 0);
                dry_ += playedTo - written_;
                written_ = playedTo;
                lostUntil_ = written_ + latencyFrames_;
            }
            const auto lost = static_cast<std::size_t>(std::clamp<std::int64_t>(
                lostUntil_ - written_, 0, static_cast<std::int64_t>(frames.size())));
            if (behind_) {
                recorded.insert(recorded.end(), frames.size(), 0);
            } else {
                recorded.insert(recorded.end(), lost, 0);
                recorded.insert(recorded.end(), frames.begin() + static_cast<std::ptrdiff_t>(lost),
                                frames.end());
            }
        }
        // The device plays at its rate from the open on; a write waits until its buffer has
        // room for the first `roomFrames`, and the device keeps the rest ahead of that.
        const std::int64_t waiting = written_ + static_cast<std::int64_t>(roomFrames) - buffer_;
        written_ += static_cast<std::int64_t>(frames.size());
        if (waiting > 0 && paced_) {
            device_.time_.SleepUntilUs(openedUs_ + waiting * 1'000'000 / rate_);
        }
        NotePlayed();
        return true;
    }

    bool Rewrite(std::int64_t at, std::span<const std::int16_t> frames) override {
        std::lock_guard lock(device_.mutex_);
        if (!open_) return false;
        auto& recorded = device_.streams_[index_].frames;
        // What goes beyond the end is written on.
        at += dry_;
        const std::int64_t end = at + static_cast<std::int64_t>(frames.size());
        if (end > written_ && recorded.size() == static_cast<std::size_t>(written_)) {
            recorded.resize(static_cast<std::size_t>(end), 0);
            written_ = end;
        }
        // What the device has taken (to be heard after its latency) it plays as it took it.
        const auto taken = static_cast<std::size_t>(TakenTo());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto p = static_cast<std::size_t>(at) + i;
            if (p >= taken && p < recorded.size()) recorded[p] = frames[i];
        }
        return true;
    }

    void Close() override {
        std::lock_guard lock(device_.mutex_);
        if (!open_) return;
        if (device_.time_.NowUs() < cutStallEndsUs_) {
            // Given up while the server stood still: what it held is never heard.
            auto& recorded = device_.streams_[index_].frames;
            recorded.resize(std::min(recorded.size(), cutAt_));
        }
        device_.streams_[index_].closedUs = device_.time_.NowUs();
        open_ = false;
    }

    std::string Name() const override { return "recording"; }
    OpenFailure Failure() const override {
        return {"recording", "memory", OpenFailure::Why::NoServer, {}};
    }

  private:
    bool Alive() override {
        {
            std::lock_guard lock(device_.mutex_);
            if (!open_ || KilledLocked()) return false;
        }
        NotePlayed();
        return true;
    }

    // The stream position the device has taken up to, and up to which it has been heard.
    std::int64_t TakenTo() const {
        if (!paced_) return written_;
        const std::int64_t to = (device_.time_.NowUs() - openedUs_) * rate_ / 1'000'000;
        return std::clamp<std::int64_t>(to, 0, written_);
    }
    std::int64_t HeardTo() const { return std::max<std::int64_t>(TakenTo() - latencyFrames_, 0); }
    // What the stream reports as played, as a server answers: read at the calls.
    void NotePlayed() {
        std::lock_guard lock(device_.mutex_);
        played_ = std::max(played_, HeardTo());
    }

    // A kill that is due: the server goes, and what it had not played is never heard.
    bool KilledLocked() {
        if (device_.killAtUs_ < 0 || device_.time_.NowUs() < device_.killAtUs_) return false;
        device_.killAtUs_ = -1;
        device_.down_ = true;
        // Its buffer, and what it was given ahead of that, and what it had taken and not yet
        // played out of its latency.
        auto& recorded = device_.streams_[index_].frames;
        const std::int64_t unplayed = std::max<std::int64_t>(
            written_ - HeardTo(), paced_ && latencyFrames_ == 0 ? buffer_ : 0);
        recorded.resize(recorded.size() -
                        std::min(recorded.size(), static_cast<std::size_t>(unplayed)));
        return true;
    }

    // A stall or a slow start that is due holds the caller here.
    void Stall() {
        std::int64_t stallUs = std::exchange(startDelayUs_, 0);
        bool catchesUp = false;
        {
            std::lock_guard lock(device_.mutex_);
            const std::int64_t nowUs = device_.time_.NowUs();
            if (device_.stallForUs_ > 0 && nowUs >= device_.stallAtUs_) {
                if (cuts_) {
                    // Its clock plays on: silence in the stream from what it has heard on, for
                    // as long as it stands still.
                    const std::int64_t forUs = std::exchange(device_.stallForUs_, 0);
                    auto& recorded = device_.streams_[index_].frames;
                    cutAt_ = std::min(recorded.size(), static_cast<std::size_t>(HeardTo()));
                    recorded.insert(recorded.begin() + static_cast<std::ptrdiff_t>(cutAt_),
                                    static_cast<std::size_t>(forUs * rate_ / 1'000'000), 0);
                    cutStallEndsUs_ = nowUs + forUs;
                    device_.stallEndsUs_ = cutStallEndsUs_;
                    openedUs_ += forUs;
                } else {
                    stallUs += std::exchange(device_.stallForUs_, 0);
                    catchesUp = device_.catchesUp_;
                }
            }
        }
        if (stallUs > 0) {
            device_.time_.SleepUntilUs(device_.time_.NowUs() + stallUs);
            // One that catches up keeps its clock: it has played on (silence) meanwhile.
            if (catchesUp) {
                behind_ = true;
            } else {
                openedUs_ += stallUs;
            }
        }
    }

    RecordingDevice& device_;
    bool open_ = false;
    std::size_t index_ = 0;
    std::int32_t rate_ = 0;
    std::int32_t buffer_ = 0;
    std::int64_t written_ = 0;
    std::int64_t openedUs_ = 0;
    std::int64_t startDelayUs_ = 0;  // before the first write of a slow start
    bool behind_ = false;            // catching up after a stall
    bool takesAhead_ = true;
    bool cuts_ = false;
    bool paced_ = true;
    bool mayCatchUp_ = true;
    std::int64_t latencyFrames_ = 0;
    std::int64_t played_ = 0;          // PlayedFrames, as last noted
    std::int64_t cutStallEndsUs_ = 0;  // a stall that cuts this stream: when it ends
    std::size_t cutAt_ = 0;            // where it cut the recording
    Wakeup interrupt_;                 // Interrupt() for a WaitForRoom
    std::int64_t dry_ = 0;             // frames of silence played while the stream ran dry
    std::int64_t lostUntil_ = 0;       // what comes up to here after it ran dry is lost
};

void RecordingDevice::SetRefusing(bool refusing) {
    std::lock_guard lock(mutex_);
    refusing_ = refusing;
}

void RecordingDevice::SetTakesAhead(bool takesAhead) {
    std::lock_guard lock(mutex_);
    takesAhead_ = takesAhead;
}

void RecordingDevice::SetCutsWhenStalled(bool cuts) {
    std::lock_guard lock(mutex_);
    cutsWhenStalled_ = cuts;
}

void RecordingDevice::SetPaced(bool paced) {
    std::lock_guard lock(mutex_);
    paced_ = paced;
}

void RecordingDevice::SetMayCatchUp(bool may) {
    std::lock_guard lock(mutex_);
    mayCatchUp_ = may;
}

void RecordingDevice::SetLatency(std::int64_t latencyUs) {
    std::lock_guard lock(mutex_);
    latencyUs_ = latencyUs;
}

void RecordingDevice::StallAt(std::int64_t atUs, std::int64_t forUs, bool catchesUp) {
    std::lock_guard lock(mutex_);
    stallAtUs_ = atUs;
    stallForUs_ = forUs;
    catchesUp_ = catchesUp;
}

void RecordingDevice::KillAt(std::int64_t atUs, std::int64_t backUs, std::int64_t slowStartUs) {
    std::lock_guard lock(mutex_);
    killAtUs_ = atUs;
    backUs_ = backUs;
    slowStartUs_ = slowStartUs;
}

AudioBackendFactory RecordingDevice::Factory() {
    return [this] { return std::make_unique<RecordingBackend>(*this); };
}

std::vector<RecordingDevice::Stream> RecordingDevice::Streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

int RecordingDevice::OpenAttempts() const {
    std::lock_guard lock(mutex_);
    return openAttempts_;
}

std::vector<std::int16_t> RecordingDevice::AllFrames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int16_t> all;
    for (const Stream& s : streams_) all.insert(all.end(), s.frames.begin(), s.frames.end());
    return all;
}

}  // namespace keylark
