/*
 * Stands in for a sound device in memory: the samples written are kept per stream, and writes wait
 * as a device with that rate and buffer would make them. Each successful open adds a stream, and
 * later writes append to it, paced by the device's clock. Refusals, stalls and kills are set on
 * the device, and backends meet them under its mutex at their next open or write.
 */
#include "sound/recording_backend.h"

#include <algorithm>
#include <utility>

namespace keylark {

class RecordingBackend final : public AudioBackend {
  public:
    explicit RecordingBackend(RecordingDevice& device) : device_(device) {}
    ~RecordingBackend() override { Close(); }

    // Refused attempts are counted too. After a kill, opens fail until the clock reaches backUs_.
    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        std::lock_guard lock(device_.mutex_);
        ++device_.openAttempts_;
        if (device_.refusing_ || (device_.down_ && device_.time_.NowUs() < device_.backUs_)) {
            return false;
        }
        rate_ = sampleRate;
        buffer_ = bufferFrames;
        written_ = 0;
        openedUs_ = device_.time_.NowUs();
        // A server that has come after a kill.
        if (device_.down_) startDelayUs_ = device_.slowStartUs_;
        device_.streams_.push_back({sampleRate, openedUs_, openedUs_ + startDelayUs_, -1, {}});
        index_ = device_.streams_.size() - 1;
        open_ = true;
        return true;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        // Taken out here, so that only the first write after the open waits for the slow start.
        std::int64_t stallUs = std::exchange(startDelayUs_, 0);
        bool catchesUp = false;
        {
            std::lock_guard lock(device_.mutex_);
            if (device_.stallForUs_ > 0 && device_.time_.NowUs() >= device_.stallAtUs_) {
                stallUs += std::exchange(device_.stallForUs_, 0);
                catchesUp = device_.catchesUp_;
            }
        }
        if (stallUs > 0) {
            // Sleeps without the mutex, so that the device can still be set and read meanwhile.
            device_.time_.SleepUntilUs(device_.time_.NowUs() + stallUs);
            // One that catches up keeps its clock: it has played on (silence) meanwhile.
            if (catchesUp) {
                behind_ = true;
            } else {
                // Moves the start on, so that the stalled time does not count as played in the
                // pacing below.
                openedUs_ += stallUs;
            }
        }
        {
            std::lock_guard lock(device_.mutex_);
            if (!open_) return false;
            auto& recorded = device_.streams_[index_].frames;
            if (device_.killAtUs_ >= 0 && device_.time_.NowUs() >= device_.killAtUs_) {
                device_.killAtUs_ = -1;
                device_.down_ = true;
                // Up to a buffer of frames is lost from the end: of 1000 recorded with a buffer of
                // 400, 600 stay. The min keeps the unsigned size from wrapping when fewer were
                // recorded.
                recorded.resize(recorded.size() -
                                std::min(recorded.size(), static_cast<std::size_t>(buffer_)));
                return false;
            }
            // Catching up, frames that come after the device has passed their place are heard
            // as silence.
            const std::int64_t playedTo = (device_.time_.NowUs() - openedUs_) * rate_ / 1'000'000;
            // A block is silenced only if its end has been passed: with 1000 written and 480
            // coming, playedTo must be at least 1480. The first block heard ends the catching up.
            behind_ = behind_ && playedTo >= written_ + static_cast<std::int64_t>(frames.size());
            if (behind_) {
                recorded.insert(recorded.end(), frames.size(), 0);
            } else {
                recorded.insert(recorded.end(), frames.begin(), frames.end());
            }
        }
        written_ += static_cast<std::int64_t>(frames.size());
        // The device plays at its rate from the open on and holds at most its buffer.
        const std::int64_t waiting = written_ - buffer_;
        // At 48000 Hz with a buffer of 4800, a write that brings the total to 9600 returns 100000
        // us after the open, when 4800 have played.
        if (waiting > 0) device_.time_.SleepUntilUs(openedUs_ + waiting * 1'000'000 / rate_);
        return true;
    }

    // A repeated close, as from the destructor, keeps the first closing time.
    void Close() override {
        std::lock_guard lock(device_.mutex_);
        if (!open_) return;
        device_.streams_[index_].closedUs = device_.time_.NowUs();
        open_ = false;
    }

    std::string Name() const override { return "recording"; }

  private:
    RecordingDevice& device_;
    bool open_ = false;
    std::size_t index_ = 0;
    std::int32_t rate_ = 0;
    std::int32_t buffer_ = 0;
    std::int64_t written_ = 0;
    std::int64_t openedUs_ = 0;
    std::int64_t startDelayUs_ = 0;  // before the first write of a slow start
    bool behind_ = false;            // catching up after a stall
};

void RecordingDevice::SetRefusing(bool refusing) {
    std::lock_guard lock(mutex_);
    refusing_ = refusing;
}

// Holds one stall: a new call replaces one not yet reached.
void RecordingDevice::StallAt(std::int64_t atUs, std::int64_t forUs, bool catchesUp) {
    std::lock_guard lock(mutex_);
    stallAtUs_ = atUs;
    stallForUs_ = forUs;
    catchesUp_ = catchesUp;
}

// A negative atUs means no kill. Otherwise the first write at or after atUs fails.
void RecordingDevice::KillAt(std::int64_t atUs, std::int64_t backUs, std::int64_t slowStartUs) {
    std::lock_guard lock(mutex_);
    killAtUs_ = atUs;
    backUs_ = backUs;
    slowStartUs_ = slowStartUs;
}

// The factory and its backends refer to this device, so it must outlive them.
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
