#include "sound/audio_output.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "sound/resample.h"
#include "sound/wave_image.h"

namespace keylark {
namespace {

// A write that has not returned for this long means the stream has stalled [µs].
constexpr std::int64_t kStallUs = 250'000;

}  // namespace

AudioOutputOptions DefaultAudioOptions() {
    AudioOutputOptions options;
    options.backends = {MakePulseBackend, MakeAlsaBackend};
    return options;
}

AudioOutput::AudioOutput() : AudioOutput(DefaultAudioOptions()) {}

AudioOutput::AudioOutput(AudioOutputOptions options)
    : options_(std::move(options)), time_(options_.time ? *options_.time : SteadyTime()) {
    options_.chunkFrames = std::max(options_.chunkFrames, 1);
    options_.bufferFrames = std::max(options_.bufferFrames, options_.chunkFrames);
    anchorUs_ = time_.NowUs();
}

AudioOutput::~AudioOutput() {
    Release();
}

std::int64_t AudioOutput::FramesToUs(std::int64_t frames) const {
    return frames * 1'000'000 / options_.streamRate;
}

std::int64_t AudioOutput::UsToFrames(std::int64_t us) const {
    const std::int64_t scaled = us * options_.streamRate;
    // Rounded to nearest, also for negative times.
    return scaled >= 0 ? (scaled + 500'000) / 1'000'000 : -((-scaled + 500'000) / 1'000'000);
}

std::int64_t AudioOutput::RealNowLocked(std::int64_t nowUs) const {
    if (!open_) return anchorLogical_ + UsToFrames(nowUs - anchorUs_);
    // Between two writes the feeder moves on at the stream rate, by one chunk at most. A sound
    // server that has stopped taking samples altogether must not hold the caller for ever: past
    // the stall limit, time goes on without the stream.
    const std::int64_t sinceWriteUs = nowUs - writtenUs_;
    std::int64_t moved = UsToFrames(sinceWriteUs);
    if (!options_.feederThread || sinceWriteUs < kStallUs) {
        moved = std::clamp<std::int64_t>(moved, 0, options_.chunkFrames);
    }
    return written_ + moved + AheadFrames() - offset_;
}

std::int64_t AudioOutput::LogicalNowLocked(std::int64_t nowUs) {
    const std::int64_t real = RealNowLocked(nowUs);
    if (real > logical_ + options_.slackFrames) logical_ = real;
    return logical_;
}

bool AudioOutput::EnsureOpenLocked(std::unique_lock<std::mutex>& lock, std::int64_t nowUs) {
    if (open_) return true;
    if (failed_) return false;
    // A feeder that closed its stream after an idle spell has nothing left to do but return.
    if (feeder_.joinable()) {
        lock.unlock();
        feeder_.join();
        lock.lock();
    }
    std::unique_ptr<AudioBackend> backend;
    for (const AudioBackendFactory& make : options_.backends) {
        backend = make();
        if (backend && backend->Open(options_.streamRate, options_.bufferFrames)) break;
        backend.reset();
    }
    if (!backend) {
        failed_ = true;
        return false;
    }
    // Logical now keeps its real time; the stream starts with the lead of silence before it.
    const std::int64_t start = LogicalNowLocked(nowUs);
    nowUs = time_.NowUs();
    open_ = true;
    closeRequested_ = false;
    openedUs_ = nowUs;
    taken_ = written_ = 0;
    writtenUs_ = nowUs;
    offset_ = AheadFrames() - start;
    logical_ = start;
    lastUseEnd_ = 0;
    queue_.clear();
    if (options_.feederThread) {
        feeder_ =
            std::thread([this, b = std::move(backend)]() mutable { FeederLoop(std::move(b)); });
    } else {
        backend_ = std::move(backend);
    }
    return true;
}

void AudioOutput::MarkClosedLocked(std::int64_t atUs) {
    anchorLogical_ = RealNowLocked(atUs);
    anchorUs_ = atUs;
    open_ = false;
    closeRequested_ = false;
    queue_.clear();
    progress_.notify_all();
}

bool AudioOutput::FeedStepLocked(std::unique_lock<std::mutex>& lock, AudioBackend& backend) {
    const std::int64_t chunk = options_.chunkFrames;
    const bool drained = queue_.empty() && taken_ >= lastUseEnd_ + options_.bufferFrames + chunk;
    const bool idle = queue_.empty() && taken_ >= lastUseEnd_ + options_.idleCloseFrames;
    if ((closeRequested_ && drained) || idle) {
        std::int64_t atUs = time_.NowUs();
        if (!options_.feederThread) {
            // Without a thread the stream may be fed late, after the caller's time has moved
            // on; the close belongs to when a feeder thread would have made it.
            atUs = std::min(atUs, openedUs_ + FramesToUs(taken_ - options_.bufferFrames));
        }
        MarkClosedLocked(atUs);
        return false;
    }

    std::vector<std::int16_t> frames(static_cast<std::size_t>(chunk), 0);
    const std::int64_t from = taken_;
    std::int64_t to = from + chunk;
    for (const Segment& s : queue_) {
        const std::int64_t end = s.start + static_cast<std::int64_t>(s.frames.size());
        if (s.start >= to) break;
        const std::int64_t a = std::max(from, s.start);
        const std::int64_t b = std::min(to, end);
        if (a < b) {
            std::copy(s.frames.begin() + (a - s.start), s.frames.begin() + (b - s.start),
                      frames.begin() + (a - from));
        }
    }
    while (!queue_.empty() &&
           queue_.front().start + static_cast<std::int64_t>(queue_.front().frames.size()) <= to) {
        queue_.pop_front();
    }
    taken_ = to;

    lock.unlock();
    const bool ok = backend.Write(frames);
    const std::int64_t nowUs = time_.NowUs();
    lock.lock();
    if (!ok) {
        failed_ = true;
        MarkClosedLocked(nowUs);
        return false;
    }
    const std::int64_t tookUs = nowUs - writtenUs_;
    if (options_.feederThread && tookUs >= kStallUs) {
        // The server took nothing for a while and the time line went on without it: skip the
        // stream ahead to where it would be, dropping what was due meanwhile, so that the sounds
        // placed since play at their time instead of a stall's length late.
        to = std::max(to, to + UsToFrames(tookUs) - chunk);
        taken_ = std::max(taken_, to);
        while (!queue_.empty() &&
               queue_.front().start + static_cast<std::int64_t>(queue_.front().frames.size()) <=
                   taken_) {
            queue_.pop_front();
        }
    }
    written_ = to;
    writtenUs_ = nowUs;
    // Wake the waiting caller only once its end is within reach, not at every chunk.
    if (written_ >= wakeAt_) progress_.notify_all();
    return true;
}

void AudioOutput::FeederLoop(std::unique_ptr<AudioBackend> backend) {
    {
        std::unique_lock lock(mutex_);
        while (FeedStepLocked(lock, *backend)) {
        }
    }
    backend->Close();
}

void AudioOutput::PumpLocked(std::unique_lock<std::mutex>& lock) {
    if (options_.feederThread || !open_) return;
    // Feed what a feeder thread would have written by now.
    const std::int64_t due = UsToFrames(time_.NowUs() - openedUs_) + options_.bufferFrames;
    while (open_ && taken_ < due) {
        if (!FeedStepLocked(lock, *backend_)) break;
    }
    if (!open_ && backend_) {
        backend_->Close();
        backend_.reset();
    }
}

void AudioOutput::Pump() {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
}

std::int64_t AudioOutput::HeardNowLocked(std::int64_t nowUs) const {
    return RealNowLocked(nowUs) - (open_ ? options_.leadFrames : 0);
}

std::int64_t AudioOutput::RunDueCuesLocked(std::unique_lock<std::mutex>& lock) {
    while (!cues_.empty()) {
        const std::int64_t ahead = cues_.front().logical - HeardNowLocked(time_.NowUs());
        if (ahead > 0) return std::max<std::int64_t>(FramesToUs(ahead), 1);
        std::function<void()> run = std::move(cues_.front().run);
        cues_.pop_front();
        lock.unlock();
        run();
        lock.lock();
    }
    return -1;
}

void AudioOutput::WhenHeard(std::function<void()> cue) {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    cues_.push_back({LogicalNowLocked(time_.NowUs()), std::move(cue)});
    RunDueCuesLocked(lock);
}

std::int64_t AudioOutput::RunDueCues() {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    return RunDueCuesLocked(lock);
}

void AudioOutput::WaitUntilLogical(std::unique_lock<std::mutex>& lock, std::int64_t logicalEnd) {
    for (;;) {
        // Displays that belong with what is being heard now are painted on the way.
        const std::int64_t cueUs = RunDueCuesLocked(lock);
        const std::int64_t nowUs = time_.NowUs();
        if (RealNowLocked(nowUs) >= logicalEnd) return;
        if (!open_) {
            std::int64_t untilUs = anchorUs_ + FramesToUs(logicalEnd - anchorLogical_);
            if (cueUs > 0) untilUs = std::min(untilUs, nowUs + cueUs);
            lock.unlock();
            time_.SleepUntilUs(untilUs);
            lock.lock();
            continue;
        }
        if (!options_.feederThread) {
            if (!FeedStepLocked(lock, *backend_)) {
                backend_->Close();
                backend_.reset();
            }
            continue;
        }
        // The write position at which logicalEnd falls due. Far from it, sleep until the feeder
        // has come within a chunk; then until the moment between two writes that it maps to.
        const std::int64_t need = logicalEnd + offset_ - AheadFrames();
        std::int64_t waitUs = 100'000;  // then look again, whatever happens
        if (cueUs > 0 && cueUs < waitUs) waitUs = cueUs;
        if (need - written_ <= options_.chunkFrames) {
            waitUs = std::clamp<std::int64_t>(writtenUs_ + FramesToUs(need - written_) - nowUs + 1,
                                              1, waitUs);
            progress_.wait_for(lock, std::chrono::microseconds(waitUs));
        } else {
            wakeAt_ = need - options_.chunkFrames;
            progress_.wait_for(lock, std::chrono::microseconds(waitUs));
            wakeAt_ = INT64_MAX;
        }
    }
}

void AudioOutput::PlaceAndWait(std::vector<std::int16_t> frames, std::int64_t silentFrames) {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    const bool sound = !frames.empty();
    std::int64_t length = sound ? static_cast<std::int64_t>(frames.size()) : silentFrames;
    if (length <= 0) return;
    // Every sound takes whole milliseconds of the time line, as the keying engine counts: an
    // image of floor(D × R / 1000) samples is up to one sample short of D ms, and at most rates
    // those fractions would add up to a drift of the rhythm.
    const std::int64_t ms = (length * 1000 + options_.streamRate - 1) / options_.streamRate;
    length = ms * options_.streamRate / 1000;
    if (!EnsureOpenLocked(lock, time_.NowUs()) && sound) return;  // no device: at once
    const std::int64_t start = LogicalNowLocked(time_.NowUs());
    if (open_) {
        std::int64_t at = start + offset_;
        if (at < taken_) {
            // Too late for its place: the feeder has passed it. Play it as early as the stream
            // allows and move the time line with it.
            offset_ += taken_ - at;
            at = taken_;
        }
        if (sound) queue_.push_back({at, std::move(frames)});
        lastUseEnd_ = std::max(lastUseEnd_, at + length);
    }
    logical_ = start + length;
    WaitUntilLogical(lock, logical_);
}

void AudioOutput::PlayWaveImage(std::span<const std::uint8_t> image) {
    const std::optional<WaveFormat> format = ReadWaveImage(image);
    if (!format || format->channels != 1 || format->sampleRate > 0x7FFFFFFF) return;
    PlayPcm({static_cast<std::int32_t>(format->sampleRate), format->bitsPerSample, format->data});
}

void AudioOutput::PlayPcm(const PcmBlock& block) {
    if (OpenFailed()) return;  // no device: not even the conversion
    std::optional<std::vector<std::int16_t>> frames = ToStreamFrames(block, options_.streamRate);
    if (!frames) return;
    PlaceAndWait(std::move(*frames), 0);
}

void AudioOutput::PlayFrames(std::span<const std::int16_t> frames) {
    PlaceAndWait(std::vector<std::int16_t>(frames.begin(), frames.end()), 0);
}

void AudioOutput::Wait(std::int32_t ms) {
    if (ms <= 0) return;
    PlaceAndWait({}, std::int64_t{ms} * options_.streamRate / 1000);
}

std::int64_t AudioOutput::NowUs() {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    return FramesToUs(LogicalNowLocked(time_.NowUs()));
}

std::int64_t AudioOutput::RealDelayUntilUs(std::int64_t logicalUs) {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    const std::int64_t ahead = UsToFrames(logicalUs) - RealNowLocked(time_.NowUs());
    return ahead > 0 ? FramesToUs(ahead) : 0;
}

void AudioOutput::AdvanceTo(std::int64_t logicalUs) {
    std::unique_lock lock(mutex_);
    PumpLocked(lock);
    logical_ = std::max(logical_, UsToFrames(logicalUs));
}

void AudioOutput::RetryAfterFailure() {
    std::lock_guard lock(mutex_);
    failed_ = false;
}

void AudioOutput::Release() {
    std::unique_lock lock(mutex_);
    if (open_) {
        closeRequested_ = true;
        if (!options_.feederThread) {
            while (open_ && FeedStepLocked(lock, *backend_)) {
            }
        }
    }
    if (backend_) {
        backend_->Close();
        backend_.reset();
    }
    lock.unlock();
    if (feeder_.joinable()) feeder_.join();
}

bool AudioOutput::StreamOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool AudioOutput::OpenFailed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

}  // namespace keylark
