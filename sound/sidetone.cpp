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
#include <optional>

#include "sound/resample.h"
#include "sound/stream_lengths.h"
#include "sound/thread_priority.h"

namespace keylark {
namespace {

constexpr std::int64_t kReopenUs = 300'000;

// The key as the thread last read it, and the tone it makes.
struct Key {
    bool down = false;
    std::uint64_t presses = 0;
    double step = 0;  // of the sine, per frame [rad]
    double amplitude = 0;
};

// What the thread has written of the stream, and what the frames it handed over ahead are.
struct Tone {
    std::int64_t written = 0;  // frames since the open
    std::uint64_t pressesHeard = 0;
    double phase = 0;  // the sine's at `written` [rad]
    double gain = 0;   // at `written`
    // From here to `written` the key was down and the tone at full gain; -1: not so.
    std::int64_t fullFrom = -1;
    // From here to `written` silence, the key up (while `gain` is 0).
    std::int64_t silentFrom = 0;

    // The next `frames`: the tone while the key is down (from the sine's zero at a new mark,
    // unless the last one is still fading), the close fade after key-up, then silence.
    std::vector<std::int16_t> Next(std::int32_t frames, const Key& key, double fadeStep) {
        if (key.presses != pressesHeard) {
            if (gain <= 0) phase = 0;
            gain = 1;
            pressesHeard = key.presses;
            fullFrom = written;
        }
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(frames), 0);
        for (std::size_t i = 0; i < chunk.size() && gain > 0; ++i) {
            chunk[i] = Sample(key, gain);
            if (key.down) continue;
            gain = std::max(0.0, gain - fadeStep);
            if (gain <= 0) silentFrom = written + static_cast<std::int64_t>(i) + 1;
        }
        if (!key.down) fullFrom = -1;
        written += frames;
        return chunk;
    }
    // The frames from `from` (inside the full tone) on, written again for a key-up there: the
    // tone faded out from `from`, silence after that to at least `written`.
    std::vector<std::int16_t> FadeFrom(std::int64_t from, std::int64_t fadeFrames, double fadeStep,
                                       const Key& key) {
        phase =
            std::fmod(phase - static_cast<double>(written - from) * key.step, 2 * std::numbers::pi);
        std::vector<std::int16_t> again(
            static_cast<std::size_t>(std::max(written - from, fadeFrames)), 0);
        double g = 1;
        for (std::size_t i = 0; i < again.size() && g > 0; ++i) {
            again[i] = Sample(key, g);
            g = std::max(0.0, g - fadeStep);
        }
        written = from + static_cast<std::int64_t>(again.size());
        gain = 0;
        fullFrom = -1;
        silentFrom = from + fadeFrames;
        return again;
    }
    // The frames from `from` (inside the silence) to `written`, written again for a key-down
    // there: the mark from the sine's zero at `from`.
    std::vector<std::int16_t> MarkFrom(std::int64_t from, const Key& key) {
        std::vector<std::int16_t> again(static_cast<std::size_t>(written - from), 0);
        phase = 0;
        for (std::int16_t& v : again) v = Sample(key, 1);
        gain = 1;
        fullFrom = from;
        pressesHeard = key.presses;
        return again;
    }

  private:
    std::int16_t Sample(const Key& key, double g) {
        const auto v = static_cast<std::int16_t>(std::lround(std::sin(phase) * key.amplitude * g));
        phase = std::fmod(phase + key.step, 2 * std::numbers::pi);
        return v;
    }
};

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
    AudioBackend* playing = nullptr;  // the open stream, for Interrupt at a key change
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
    if (shared_->playing != nullptr) shared_->playing->Interrupt();
}

void Sidetone::KeyUp() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->down) return;
    shared_->down = false;
    if (shared_->playing != nullptr) shared_->playing->Interrupt();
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
        if (shared_->playing != nullptr) shared_->playing->Interrupt();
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
    const std::int64_t fadeFrames = std::max<std::int64_t>(1, WaitFrames(kCloseFadeMs, o.rate));
    const double fadeStep = 1.0 / static_cast<double>(fadeFrames);
    const std::int64_t restFrames = o.restUs * o.rate / 1'000'000;
    const std::int64_t leadFrames = o.rewriteLeadUs * o.rate / 1'000'000;
    const std::int64_t dryFrames = o.drySilenceUs * o.rate / 1'000'000;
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
        Tone tone;
        {
            std::lock_guard lock(s.mutex);
            s.state = backend ? State::Open : State::Failed;
            s.refusals = std::move(refusals);
            s.playing = backend.get();
            closing = s.closing;
            // A key that went down while no stream stood is not heard late.
            tone.pressesHeard = s.presses;
        }
        if (!backend) {
            if (!closing) s.time.SleepOrWake(s.time.NowUs() + kReopenUs, s.wakeup);
            std::lock_guard lock(s.mutex);
            closing = s.closing;
            continue;
        }
        bool failed = false;
        bool dry = false;  // the stream has run dry
        while (!closing && !failed) {
            Key key;
            {
                std::lock_guard lock(s.mutex);
                key.down = s.down;
                key.presses = s.presses;
                closing = s.closing;
                key.step = 2 * std::numbers::pi * s.frequencyHz / o.rate;
                // As loud as the main window's tones at the same volume.
                key.amplitude = s.volume / 128.0 * kStreamGain * 32768.0;
            }
            if (closing) break;
            const bool pressed = key.presses != tone.pressesHeard;
            if (!pressed && !key.down && tone.gain <= 0 &&
                tone.written - tone.silentFrom >= restFrames) {
                // At rest until the key goes down; the stream runs dry meanwhile.
                s.time.SleepOrWake(INT64_MAX, s.wakeup);
                dry = true;
                continue;
            }
            if (dry) {
                // A stream that ran dry is taken again from where the server reads now, and the
                // first of what comes then falls where its device has already played silence:
                // a mark begins after as much silence as the device holds, so that none of it is
                // lost (its beginning cut off is a click).
                dry = false;
                const std::optional<AudioBackend::StreamPoint> now = backend->WhereNow(o.answerUs);
                const std::int64_t held =
                    now ? std::max(now->read - now->heard + leadFrames, dryFrames) : 0;
                std::vector<std::int16_t> silence(
                    static_cast<std::size_t>(std::max<std::int64_t>(held, 0)), 0);
                tone.written += static_cast<std::int64_t>(silence.size());
                // Not to be written again: the mark follows it.
                tone.silentFrom = tone.written;
                if (!silence.empty() && !backend->WriteAtReadPoint(silence)) break;
                continue;
            }
            // A key change finds what was handed over ahead written for the key as it was:
            // where the server can tell how far it has read, that is written again as the key
            // now is from shortly after there on, so the change is heard at once rather than
            // behind the buffer.
            const bool released = !key.down && tone.fullFrom >= 0;
            const bool pressedInSilence = pressed && tone.gain <= 0;
            if (released || pressedInSilence) {
                if (const std::optional<AudioBackend::StreamPoint> now =
                        backend->WhereNow(o.answerUs)) {
                    const std::int64_t from = std::max(now->read + leadFrames,
                                                       released ? tone.fullFrom : tone.silentFrom);
                    if (from < tone.written) {
                        const std::vector<std::int16_t> again =
                            released ? tone.FadeFrom(from, fadeFrames, fadeStep, key)
                                     : tone.MarkFrom(from, key);
                        if (!backend->Rewrite(from, again)) break;
                    }
                }
            }
            // What is written next waits for room; a key change ends the wait, to be heard at
            // once as above.
            const AudioBackend::Room room = backend->WaitForRoom(o.chunkFrames, -1);
            if (room == AudioBackend::Room::Failed) break;
            if (room == AudioBackend::Room::Late) continue;
            failed = !backend->Write(tone.Next(o.chunkFrames, key, fadeStep));
        }
        {
            std::lock_guard lock(s.mutex);
            s.playing = nullptr;
            if (!closing) s.state = State::Failed;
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
