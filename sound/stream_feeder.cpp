// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/stream_feeder.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace keylark {
namespace {

// The feeder must write in time even on a machine that is busy with other work: it asks for a
// low real-time priority (it only ever runs briefly and then blocks in the stream), or failing
// that a better nice level; where neither is allowed it runs as it is.
void RaisePriority() {
    sched_param param{};
    param.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

}  // namespace

struct StreamFeeder::Shared {
    Shared(TimeSource& t, StreamFormat f) : time(t), format(f) {}

    TimeSource& time;
    const StreamFormat format;
    mutable std::mutex mutex;
    Progress progress;
    struct Segment {
        std::int64_t start;  // stream position [frames]
        std::vector<std::int16_t> frames;
        bool withdrawn = false;
        std::int64_t End() const { return start + static_cast<std::int64_t>(frames.size()); }
    };
    std::deque<Segment> queue;  // in stream order
    std::int64_t useEnd = 0;
    // After a stall: the progress as it stood when the stall began, whether the next write is
    // to tell how the server resumed, and the silence written since while it catches up.
    bool resuming = false;
    bool probeHeld = false;  // the first chunk after a stall held back a sound that began in it
    bool catchingUp = false;
    Progress stalledAt;
    std::int64_t catchUpFrames = 0;
    bool takesAhead = false;   // the stream takes a tone whole (AudioBackend::TakesAhead)
    std::int64_t played = -1;  // AudioBackend::PlayedFrames, as last read
    // The stream position from which what was handed over ahead is to be written again (after
    // a fade-out), -1 for none.
    std::int64_t rewriteFrom = -1;
    bool closeRequested = false;
    bool abandoned = false;  // the owner has gone: stop at the next chance
    bool ended = false;
    // The thread has told the time source that it runs (a virtual time must wait for it).
    bool started = false;
    std::condition_variable startedChanged;
    std::condition_variable endedChanged;
};

StreamFeeder::StreamFeeder(std::vector<AudioBackendFactory> backends, TimeSource& time,
                           StreamFormat format)
    : shared_(std::make_shared<Shared>(time, format)) {
    shared_->progress.writtenUs = time.NowUs();
    thread_ = std::thread([s = shared_, b = std::move(backends)] { Run(s, b); });
    std::unique_lock lock(shared_->mutex);
    shared_->startedChanged.wait(lock, [this] { return shared_->started; });
}

StreamFeeder::~StreamFeeder() {
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->abandoned = true;
        // A thread that is only closing its stream ends at once; one that a server holds in an
        // open or a write is not waited for.
        shared_->endedChanged.wait_for(lock, std::chrono::milliseconds(20),
                                       [this] { return shared_->ended; });
        ended = shared_->ended;
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

StreamFeeder::Progress StreamFeeder::Now() const {
    std::lock_guard lock(shared_->mutex);
    const Shared& s = *shared_;
    if (!s.catchingUp) return s.progress;
    Progress p = s.stalledAt;
    p.state = s.progress.state;
    return p;
}

std::int64_t StreamFeeder::TakenLocked(const Shared& s) {
    return s.catchingUp ? s.stalledAt.taken : s.progress.taken;
}

void StreamFeeder::Queue(std::int64_t at, std::vector<std::int16_t> frames, std::int64_t shifted) {
    std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    at += s.progress.shifted - shifted;
    const std::int64_t taken = TakenLocked(s);
    // Done again as it was: the withdrawn sound is put back if it has not been passed.
    for (Shared::Segment& seg : s.queue) {
        if (seg.withdrawn && seg.start == at && at >= taken && seg.frames == frames) {
            seg.withdrawn = false;
            return;
        }
    }
    // Withdrawn sounds from here on are superseded.
    std::erase_if(s.queue,
                  [at](const Shared::Segment& seg) { return seg.withdrawn && seg.End() > at; });
    const std::int64_t cut = std::max<std::int64_t>(taken - at, 0);
    if (cut >= static_cast<std::int64_t>(frames.size())) return;
    frames.erase(frames.begin(), frames.begin() + cut);
    at += cut;
    const auto place = std::find_if(s.queue.begin(), s.queue.end(),
                                    [at](const Shared::Segment& seg) { return seg.start > at; });
    const auto added = s.queue.insert(place, {at, std::move(frames)});
    s.useEnd = std::max(s.useEnd, added->End());
}

bool StreamFeeder::Withdraw(std::int64_t from, std::int64_t shifted) {
    std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    from += s.progress.shifted - shifted;
    for (const Shared::Segment& seg : s.queue) {
        if (!seg.withdrawn && seg.start >= from && seg.start < TakenLocked(s)) return false;
    }
    for (Shared::Segment& seg : s.queue) {
        if (seg.start >= from) seg.withdrawn = true;
    }
    return true;
}

void StreamFeeder::FadeOut(std::int64_t fadeFrames) {
    std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (s.catchingUp) {
        // Nothing after the stall has been played: nothing is.
        s.queue.clear();
        return;
    }
    // A tone handed over whole is faded from the first chunk its server is not yet due to have
    // taken; the feeder then writes it again from there.
    const std::int64_t taken =
        std::min(s.progress.taken, s.progress.written + s.format.chunkFrames);
    if (taken < s.progress.taken) s.rewriteFrom = taken;
    const std::int64_t end = taken + std::max<std::int64_t>(fadeFrames, 1);
    for (Shared::Segment& seg : s.queue) {
        if (seg.withdrawn || seg.End() <= taken) continue;
        if (seg.start >= end) continue;
        // The part from `taken` on ramps down to silence by `end`, where it ends.
        if (seg.End() > end) seg.frames.resize(static_cast<std::size_t>(end - seg.start));
        for (std::int64_t i = std::max(taken, seg.start); i < seg.End(); ++i) {
            const std::int64_t left = end - i;
            auto& v = seg.frames[static_cast<std::size_t>(i - seg.start)];
            v = static_cast<std::int16_t>(std::int64_t{v} * left / (end - taken));
        }
    }
    std::erase_if(s.queue,
                  [end](const Shared::Segment& seg) { return seg.withdrawn || seg.start >= end; });
    s.useEnd = std::min(s.useEnd, end);
}

void StreamFeeder::UseUntil(std::int64_t end, std::int64_t shifted) {
    std::lock_guard lock(shared_->mutex);
    shared_->useEnd = std::max(shared_->useEnd, end + shared_->progress.shifted - shifted);
}

void StreamFeeder::RequestClose() {
    std::lock_guard lock(shared_->mutex);
    shared_->closeRequested = true;
}

bool StreamFeeder::Ended() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended;
}

std::int64_t StreamFeeder::QueuedFrames() const {
    std::lock_guard lock(shared_->mutex);
    std::int64_t n = 0;
    const std::int64_t taken = TakenLocked(*shared_);
    for (const Shared::Segment& seg : shared_->queue) {
        if (!seg.withdrawn) n += std::max<std::int64_t>(seg.End() - std::max(seg.start, taken), 0);
    }
    return n;
}

std::vector<StreamFeeder::Sound> StreamFeeder::TakeUnheard(std::int64_t& from) {
    std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    const Progress p = s.catchingUp ? s.stalledAt : s.progress;
    // All but the buffer had been played when the last write returned, and as much as the
    // server last said it had played (it plays its buffer on until it goes).
    from = std::max<std::int64_t>(p.written - s.format.bufferFrames, 0);
    if (!s.catchingUp && !s.resuming) from = std::max(from, s.played);
    std::vector<Sound> sounds;
    for (Shared::Segment& seg : s.queue) {
        if (seg.withdrawn || seg.End() <= from) continue;
        sounds.push_back({seg.start, std::move(seg.frames)});
    }
    // One begun before the server went is given back whole: it plays again from its start.
    if (!sounds.empty()) from = std::min(from, sounds.front().at);
    s.queue.clear();
    return sounds;
}

void StreamFeeder::FillLocked(const Shared& s, std::int64_t from,
                              std::vector<std::int16_t>& frames) {
    const std::int64_t to = from + static_cast<std::int64_t>(frames.size());
    for (const Shared::Segment& seg : s.queue) {
        if (seg.start >= to) break;
        if (seg.withdrawn) continue;
        const std::int64_t a = std::max(from, seg.start);
        const std::int64_t b = std::min(to, seg.End());
        if (a < b) {
            std::copy(seg.frames.begin() + (a - seg.start), seg.frames.begin() + (b - seg.start),
                      frames.begin() + (a - from));
        }
    }
}

bool StreamFeeder::TakeChunkLocked(Shared& s, std::vector<std::int16_t>& chunk) {
    const StreamFormat& f = s.format;
    const std::int64_t taken = s.progress.taken;
    const bool empty = std::all_of(s.queue.begin(), s.queue.end(),
                                   [](const Shared::Segment& seg) { return seg.withdrawn; });
    const bool drained = empty && taken >= s.useEnd + f.bufferFrames + f.chunkFrames;
    const bool idle = empty && taken >= s.useEnd + f.idleCloseFrames;
    if (s.abandoned || (s.closeRequested && drained) || idle) return false;

    std::int64_t to = taken + f.chunkFrames;
    if (s.takesAhead && !s.catchingUp && !s.resuming) {
        // A short tone that begins in this chunk goes whole, up to the end of the chunk it ends
        // in: a server that stops while it plays holds all of it, and plays it whole.
        for (const Shared::Segment& seg : s.queue) {
            if (seg.start >= to) break;
            if (seg.withdrawn || seg.start < taken) continue;
            const auto length = static_cast<std::int64_t>(seg.frames.size());
            if (seg.End() > to && length <= f.aheadFrames) {
                to =
                    taken + (seg.End() - taken + f.chunkFrames - 1) / f.chunkFrames * f.chunkFrames;
            }
            break;
        }
    }
    if (s.resuming) {
        // The first chunk after a stall tells how the server resumed: one that catches up would
        // chop a sound begun in it, so such a sound waits a chunk (silence is written instead).
        bool begins = false;
        for (const Shared::Segment& seg : s.queue) {
            if (seg.withdrawn || seg.End() <= taken) continue;
            begins = seg.start >= taken && seg.start < to;
            break;
        }
        if (begins) {
            s.probeHeld = true;
            chunk.assign(static_cast<std::size_t>(f.chunkFrames), 0);
            s.progress.taken = taken + f.chunkFrames;
            return true;
        }
    }
    chunk.assign(static_cast<std::size_t>(to - taken), 0);
    if (s.catchingUp) {
        // Silence while the server catches up; the queue waits.
        s.catchUpFrames += f.chunkFrames;
        s.progress.taken = to;
        return true;
    }
    FillLocked(s, taken, chunk);
    // A sound is kept until the server has surely played it: a stream that fails gives back
    // what it may not have (TakeUnheard).
    const std::int64_t heard = to - f.bufferFrames - f.chunkFrames;
    while (!s.queue.empty() && s.queue.front().End() <= heard) s.queue.pop_front();
    s.progress.taken = to;
    return true;
}

void StreamFeeder::ShiftLocked(Shared& s, std::int64_t from) {
    const std::int64_t shift = s.progress.taken - from;
    for (Shared::Segment& seg : s.queue) {
        if (seg.End() > from) seg.start += shift;
    }
    s.useEnd += shift;
    s.progress.shiftFrom = from;
    s.progress.shifted += shift;
}

void StreamFeeder::WaitedLocked(Shared& s, std::int64_t sinceUs, std::int64_t heldUs) {
    const StreamFormat& f = s.format;
    const std::int64_t chunkUs = std::int64_t{f.chunkFrames} * 1'000'000 / f.rate;
    if (s.resuming) {
        // A server that plays on from where it stood has its buffer full again and makes this
        // chunk wait for room; one that catches up with its clock takes it at once.
        s.resuming = false;
        const bool held = std::exchange(s.probeHeld, false);
        if (heldUs < chunkUs / 2) {
            s.catchingUp = true;
            s.catchUpFrames = 0;
        } else if (held) {
            // The sound held back goes on a chunk later.
            ShiftLocked(s, s.stalledAt.taken);
        }
        return;
    }
    if (!s.catchingUp) {
        if (heldUs < f.stallUs) return;
        s.resuming = true;
        s.stalledAt = s.progress;
        s.stalledAt.writtenUs = sinceUs;  // when the stall began
        return;
    }
    // Caught up once a chunk waits for the server again (half a chunk), or after as much
    // silence as the server could have missed and a second more.
    const std::int64_t missed = (s.progress.writtenUs - s.stalledAt.writtenUs) * f.rate / 1'000'000;
    if (heldUs < chunkUs / 2 && s.catchUpFrames < missed + f.rate) return;
    s.catchingUp = false;
    // The queue goes on from here, with the sound that was begun before the stall again whole.
    std::int64_t from = s.stalledAt.taken;
    for (const Shared::Segment& seg : s.queue) {
        if (!seg.withdrawn && seg.start < from && seg.End() > from) from = seg.start;
    }
    ShiftLocked(s, from);
}

bool StreamFeeder::HeardOutLocked(const Shared& s) {
    // The rest of what the server holds is silence (a tone handed over whole may leave some
    // behind its fade).
    const StreamFormat& f = s.format;
    return s.closeRequested && !s.resuming && !s.catchingUp &&
           s.progress.written >= s.useEnd + f.bufferFrames + f.chunkFrames;
}

bool StreamFeeder::PlayOutAhead(Shared& s, AudioBackend& backend,
                                std::unique_lock<std::mutex>& lock, std::int64_t to,
                                std::int64_t more, std::int64_t sinceUs) {
    const StreamFormat& f = s.format;
    const std::int64_t chunkUs = std::int64_t{f.chunkFrames} * 1'000'000 / f.rate;
    for (std::int64_t k = 1; k <= more && !s.abandoned; ++k) {
        lock.unlock();
        s.time.SleepUntilUs(sinceUs + k * chunkUs);
        const bool alive = backend.Alive();
        lock.lock();
        if (!alive) return false;
        s.progress.written += f.chunkFrames;
        s.progress.writtenUs = s.time.NowUs();
        if (s.rewriteFrom >= 0) {
            // Faded out: the server gets the rest again, as it now is.
            const std::int64_t from = std::exchange(s.rewriteFrom, -1);
            std::vector<std::int16_t> again(static_cast<std::size_t>(to - from), 0);
            FillLocked(s, from, again);
            lock.unlock();
            const bool rewritten = backend.Rewrite(from, again);
            lock.lock();
            if (!rewritten) return true;
        }
        // Closing: once the fade has been heard, the silence after it need not be.
        if (HeardOutLocked(s)) return true;
    }
    return true;
}

void StreamFeeder::Run(const std::shared_ptr<Shared>& shared,
                       const std::vector<AudioBackendFactory>& backends) {
    Shared& s = *shared;
    RaisePriority();
    s.time.ThreadStarts();
    {
        std::lock_guard lock(s.mutex);
        s.started = true;
    }
    s.startedChanged.notify_all();

    std::unique_ptr<AudioBackend> backend;
    for (const AudioBackendFactory& make : backends) {
        backend = make();
        if (backend && backend->Open(s.format.rate, s.format.bufferFrames)) break;
        backend.reset();
        std::lock_guard lock(s.mutex);
        if (s.abandoned) break;
    }
    std::unique_lock lock(s.mutex);
    State end = State::Failed;
    if (backend) {
        s.progress.state = State::Open;
        s.progress.writtenUs = s.time.NowUs();
        end = State::Closed;
        s.takesAhead = backend->TakesAhead();
        const auto chunkFrames = static_cast<std::size_t>(s.format.chunkFrames);
        std::vector<std::int16_t> chunk;
        for (;;) {
            if (HeardOutLocked(s)) break;
            // A stream that takes frames ahead waits for room first, and the chunk is made
            // when the server takes it; another one waits in the write.
            lock.unlock();
            const std::int64_t beforeUs = s.time.NowUs();
            const bool room = backend->WaitForRoom(chunkFrames);
            const std::int64_t roomUs = s.time.NowUs();
            lock.lock();
            if (!room) {
                end = State::Failed;
                break;
            }
            s.played = backend->PlayedFrames();
            if (s.takesAhead) WaitedLocked(s, beforeUs, roomUs - beforeUs);
            if (!TakeChunkLocked(s, chunk)) break;
            const std::int64_t to = s.progress.taken;
            const auto more = static_cast<std::int64_t>(chunk.size() / chunkFrames) - 1;
            lock.unlock();
            const bool ok =
                more > 0 ? backend->WriteAhead(chunk, chunkFrames) : backend->Write(chunk);
            const std::int64_t nowUs = s.time.NowUs();
            lock.lock();
            if (!ok) {
                end = State::Failed;
                break;
            }
            s.progress.written = to - more * s.format.chunkFrames;
            s.progress.writtenUs = nowUs;
            if (!s.takesAhead) WaitedLocked(s, roomUs, nowUs - roomUs);
            if (more > 0 && !PlayOutAhead(s, *backend, lock, to, more, nowUs)) {
                end = State::Failed;
                break;
            }
        }
        if (end != State::Failed) s.queue.clear();
        lock.unlock();
        backend->Close();
        backend.reset();
        lock.lock();
    }
    s.progress.state = end;
    s.ended = true;
    lock.unlock();
    s.endedChanged.notify_all();
    s.time.ThreadEnds();
}

}  // namespace keylark
