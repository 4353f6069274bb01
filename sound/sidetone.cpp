// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/sidetone.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

#include "sound/resample.h"
#include "sound/stream_lengths.h"
#include "sound/thread_priority.h"

namespace keylark {
namespace {

constexpr std::int64_t kReopenUs = 300'000;

}  // namespace

struct Sidetone::Shared {
    Shared(TimeSource& t, SidetoneOptions o) : time(t), options(std::move(o)) {}
    TimeSource& time;
    const SidetoneOptions options;
    mutable std::mutex mutex;
    std::condition_variable ended;  // and started
    Wakeup wakeup;                  // a key-down (or a close) for a thread at rest
    bool down = false;
    std::uint64_t presses = 0;  // key-downs so far
    std::int32_t frequencyHz = 800;
    std::int32_t volume = 64;
    bool closing = false;
    bool started = false;  // the thread has told the time source that it runs
    bool hasEnded = false;
    State state = State::Opening;
    std::vector<OpenFailure> refusals;
};

SidetoneOptions DefaultSidetoneOptions() {
    SidetoneOptions options;
    options.backends = {MakePulseBackend, MakeAlsaBackend};
    return options;
}

Sidetone::Sidetone(SidetoneOptions options) {
    TimeSource& time = options.time != nullptr ? *options.time : SteadyTime();
    shared_ = std::make_shared<Shared>(time, std::move(options));
    thread_ = std::thread(&Sidetone::Run, shared_);
    // A virtual time must know of the thread before its driver moves it on.
    std::unique_lock lock(shared_->mutex);
    shared_->ended.wait(lock, [this] { return shared_->started; });
}

Sidetone::~Sidetone() {
    Close();
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        // A thread that is writing a chunk ends at once; one that a server holds is not waited
        // for.
        shared_->ended.wait_for(lock, std::chrono::milliseconds(50),
                                [this] { return shared_->hasEnded; });
        ended = shared_->hasEnded;
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void Sidetone::SetTone(std::int32_t frequencyHz, std::int32_t volume) {
    std::lock_guard lock(shared_->mutex);
    shared_->frequencyHz = std::clamp(frequencyHz, 1, shared_->options.rate / 2 - 1);
    shared_->volume = std::clamp(volume, 0, 127);
}

void Sidetone::KeyDown() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->down) return;
    shared_->down = true;
    ++shared_->presses;
    shared_->time.Wake(shared_->wakeup);
}

void Sidetone::KeyUp() {
    std::lock_guard lock(shared_->mutex);
    shared_->down = false;
}

Sidetone::State Sidetone::StreamState() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state;
}

std::vector<OpenFailure> Sidetone::Refusals() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->refusals;
}

void Sidetone::Close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->time.Wake(shared_->wakeup);
}

bool Sidetone::Ended() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->hasEnded;
}

void Sidetone::Run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    s.time.ThreadStarts();
    {
        std::lock_guard lock(s.mutex);
        s.started = true;
        s.ended.notify_all();
    }
    RaiseFeederPriority();
    HoldBackBrokenPipe();
    const SidetoneOptions& o = s.options;
    const double fadeStep = 1.0 / std::max<std::int64_t>(1, WaitFrames(kCloseFadeMs, o.rate));
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(o.chunkFrames));
    double phase = 0;  // [rad]
    double gain = 0;
    std::uint64_t pressesHeard = 0;
    std::int64_t silentFrames = 0;
    const std::int64_t restFrames = o.restUs * o.rate / 1'000'000;
    bool closing = false;
    while (!closing) {
        std::unique_ptr<AudioBackend> backend;
        std::vector<OpenFailure> refusals;
        for (const AudioBackendFactory& make : o.backends) {
            std::unique_ptr<AudioBackend> b = make();
            if (b->Open(o.rate, o.bufferFrames)) {
                backend = std::move(b);
                break;
            }
            refusals.push_back(b->Failure());
        }
        {
            std::lock_guard lock(s.mutex);
            s.state = backend ? State::Open : State::Failed;
            s.refusals = std::move(refusals);
            closing = s.closing;
            // A key that went down while no stream stood is not heard late.
            pressesHeard = s.presses;
        }
        if (!backend) {
            if (!closing) s.time.SleepOrWake(s.time.NowUs() + kReopenUs, s.wakeup);
            std::lock_guard lock(s.mutex);
            closing = s.closing;
            continue;
        }
        while (!closing) {
            bool down;
            std::uint64_t presses;
            double step, amplitude;
            {
                std::lock_guard lock(s.mutex);
                down = s.down;
                presses = s.presses;
                closing = s.closing;
                step = 2 * std::numbers::pi * s.frequencyHz / o.rate;
                // As loud as the main window's tones at the same volume.
                amplitude = s.volume / 128.0 * kStreamGain * 32768.0;
            }
            if (!closing && presses == pressesHeard && !down && gain <= 0 &&
                silentFrames >= restFrames) {
                // At rest until the key goes down.
                s.time.SleepOrWake(INT64_MAX, s.wakeup);
                continue;
            }
            if (presses != pressesHeard) {
                // A new mark: from the sine's zero unless the last one is still fading.
                if (gain <= 0) phase = 0;
                gain = 1;
                pressesHeard = presses;
            }
            for (std::int16_t& v : chunk) {
                if (gain <= 0) {
                    v = 0;
                    continue;
                }
                v = static_cast<std::int16_t>(std::lround(std::sin(phase) * amplitude * gain));
                phase = std::fmod(phase + step, 2 * std::numbers::pi);
                if (!down) gain = std::max(0.0, gain - fadeStep);
            }
            silentFrames = gain <= 0 && !down ? silentFrames + o.chunkFrames : 0;
            if (!backend->Write(chunk)) {
                std::lock_guard lock(s.mutex);
                s.state = State::Failed;
                break;
            }
        }
        backend->Close();
        if (!closing) s.time.SleepOrWake(s.time.NowUs() + kReopenUs, s.wakeup);
    }
    s.time.ThreadEnds();
    std::lock_guard lock(s.mutex);
    s.hasEnded = true;
    s.ended.notify_all();
}

}  // namespace keylark
