// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/stream_feeder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

#include "sound/thread_priority.h"

namespace keylark {

struct StreamFeeder::Shared {
    Shared(TimeSource& t, StreamFormat f) : time(t), format(f) {}

    TimeSource& time;
    const StreamFormat format;
    mutable std::mutex mutex;
    Progress progress;  // with the phase
    struct Segment {
        std::int64_t start;  // stream position [frames]
        std::vector<std::int16_t> frames;
        bool withdrawn = false;
        std::int64_t End() const { return start + static_cast<std::int64_t>(frames.size()); }
    };
    std::deque<Segment> queue;  // in stream order
    std::int64_t useEnd = 0;
    // What the owner wants of the thread: go on, close once what is queued has been heard, or
    // stop at the next chance (it has gone).
    enum class Ask { Play, Close, Abandon };
    Ask ask = Ask::Play;
    // The stream's kind, known once it has opened (AudioBackend::TakesAhead, CatchesUp,
    // CutsWhenStalled).
    bool takesAhead = false;
    bool catchesUp = true;
    bool cutsWhenStalled = false;
    // Stalled, HoldingBack, CatchingUp: the progress as it stood when the stall began (its
    // writtenUs: when the stall began), and the silence written since while the server catches
    // up.
    Progress stalledAt;
    std::int64_t catchUpFrames = 0;
    // Refading: the stream position from which what was handed over ahead goes again.
    std::int64_t rewriteFrom = 0;
    std::int64_t played = -1;  // AudioBackend::PlayedFrames, as last read
    // The pace of a device that does not hold the writes: where the last write it held (or the
    // open) stood, and when.
    std::int64_t paceFrom = 0;
    std::int64_t paceFromUs = 0;
    std::vector<OpenFailure> refusals;
    FeedPhase lostIn = FeedPhase::Starting;  // the phase a failed stream was in
    std::deque<FeedPhase> phases;            // the last few phases, in order
    std::condition_variable phaseChanged;
    bool Ended() const {
        return progress.phase == FeedPhase::Closed || progress.phase == FeedPhase::Failed;
    }
};

FeedPhase NextFeedPhase(FeedPhase from, FeedEvent event) {
    using P = FeedPhase;
    using E = FeedEvent;
    const bool streaming = from == P::Playing || from == P::Stalled || from == P::HoldingBack ||
                           from == P::CatchingUp || from == P::Refading;
    switch (event) {
        case E::ThreadRuns:
            return from == P::Starting ? P::Opening : from;
        case E::Opened:
            return from == P::Opening ? P::Playing : from;
        case E::Refused:
            return from == P::Opening ? P::Failed : from;
        case E::HeldLong:
            return from == P::Playing ? P::Stalled : from;
        case E::HeldBack:
            return from == P::Stalled ? P::HoldingBack : from;
        case E::TakenAtOnce:
            return from == P::Stalled || from == P::HoldingBack ? P::CatchingUp : from;
        case E::TakenAtPace:
            return from == P::Stalled || from == P::HoldingBack ? P::Playing : from;
        case E::CaughtUp:
            return from == P::CatchingUp ? P::Playing : from;
        case E::FadedAhead:
            return from == P::Playing ? P::Refading : from;
        case E::Rewritten:
            return from == P::Refading ? P::Playing : from;
        case E::Lost:
            return streaming ? P::Failed : from;
        case E::Ended:
            return streaming ? P::Closed : from;
    }
    return from;
}

const char* FeedPhaseName(FeedPhase phase) {
    switch (phase) {
        case FeedPhase::Starting:
            return "Starting";
        case FeedPhase::Opening:
            return "Opening";
        case FeedPhase::Playing:
            return "Playing";
        case FeedPhase::Stalled:
            return "Stalled";
        case FeedPhase::HoldingBack:
            return "HoldingBack";
        case FeedPhase::CatchingUp:
            return "CatchingUp";
        case FeedPhase::Refading:
            return "Refading";
        case FeedPhase::Closed:
            return "Closed";
        case FeedPhase::Failed:
            return "Failed";
    }
    return "?";
}

void StreamFeeder::Go(Shared& s, FeedEvent event) {
    const FeedPhase from = s.progress.phase;
    const FeedPhase to = NextFeedPhase(from, event);
    if (to == from) return;
    switch (to) {
        case FeedPhase::Stalled:
            s.stalledAt = s.progress;
            break;
        case FeedPhase::CatchingUp:
            s.catchUpFrames = 0;
            break;
        case FeedPhase::Playing:
            if (from == FeedPhase::HoldingBack) {
                // The sound held back goes on a chunk later.
                ShiftLocked(s, s.stalledAt.taken);
            } else if (from == FeedPhase::CatchingUp) {
                // The queue goes on from here, with the sound that was begun before the stall
                // again whole.
                std::int64_t at = s.stalledAt.taken;
                for (const Shared::Segment& seg : s.queue) {
                    if (!seg.withdrawn && seg.start < at && seg.End() > at) at = seg.start;
                }
                ShiftLocked(s, at);
            }
            break;
        case FeedPhase::Failed:
            s.lostIn = from;
            break;
        default:
            break;
    }
    s.progress.phase = to;
    switch (to) {
        case FeedPhase::Starting:
        case FeedPhase::Opening:
            s.progress.state = State::Opening;
            break;
        case FeedPhase::Closed:
            s.progress.state = State::Closed;
            break;
        case FeedPhase::Failed:
            s.progress.state = State::Failed;
            break;
        default:
            s.progress.state = State::Open;
            break;
    }
    s.phases.push_back(to);
    if (s.phases.size() > 64) s.phases.pop_front();
    s.phaseChanged.notify_all();
}

StreamFeeder::StreamFeeder(std::vector<AudioBackendFactory> backends, TimeSource& time,
                           StreamFormat format)
    : shared_(std::make_shared<Shared>(time, format)) {
    shared_->progress.writtenUs = time.NowUs();
    shared_->phases.push_back(FeedPhase::Starting);
    thread_ = std::thread([s = shared_, b = std::move(backends)] { Run(s, b); });
    std::unique_lock lock(shared_->mutex);
    shared_->phaseChanged.wait(lock,
                               [this] { return shared_->progress.phase != FeedPhase::Starting; });
}

StreamFeeder::~StreamFeeder() {
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ask = Shared::Ask::Abandon;
        // A thread that is only closing its stream ends at once; one that a server holds in an
        // open or a write is not waited for.
        shared_->phaseChanged.wait_for(lock, std::chrono::milliseconds(20),
                                       [this] { return shared_->Ended(); });
        ended = shared_->Ended();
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
    if (s.progress.phase != FeedPhase::CatchingUp) return s.progress;
    Progress p = s.stalledAt;
    p.state = s.progress.state;
    p.phase = s.progress.phase;
    return p;
}

std::int64_t StreamFeeder::TakenLocked(const Shared& s) {
    return s.progress.phase == FeedPhase::CatchingUp ? s.stalledAt.taken : s.progress.taken;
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
    if (s.progress.phase == FeedPhase::CatchingUp) {
        // Nothing after the stall has been played: nothing is.
        s.queue.clear();
        return;
    }
    // A tone handed over whole is faded from the first chunk its server is not yet due to have
    // taken; the feeder then writes it again from there.
    const std::int64_t taken =
        std::min(s.progress.taken, s.progress.written + s.format.chunkFrames);
    if (taken < s.progress.taken) {
        if (s.progress.phase != FeedPhase::Refading) s.rewriteFrom = taken;
        s.rewriteFrom = std::min(s.rewriteFrom, taken);
        Go(s, FeedEvent::FadedAhead);
    }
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
    if (shared_->ask == Shared::Ask::Play) shared_->ask = Shared::Ask::Close;
}

bool StreamFeeder::Ended() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->Ended();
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
    const bool stalled = s.lostIn == FeedPhase::Stalled || s.lostIn == FeedPhase::HoldingBack ||
                         s.lostIn == FeedPhase::CatchingUp;
    const Progress p = stalled ? s.stalledAt : s.progress;
    // What the server last said it had played, out of its device's latency: what it had taken
    // beyond that is lost with it. A stream that cannot tell had played all but its buffer when
    // the last write returned.
    from = std::max<std::int64_t>(p.written - s.format.bufferFrames, 0);
    if (!stalled && s.played >= 0) from = s.played;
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
    const FeedPhase phase = s.progress.phase;
    const bool empty = std::all_of(s.queue.begin(), s.queue.end(),
                                   [](const Shared::Segment& seg) { return seg.withdrawn; });
    const bool drained = empty && taken >= s.useEnd + f.bufferFrames + f.chunkFrames;
    const bool idle = empty && taken >= s.useEnd + f.idleCloseFrames;
    if (s.ask == Shared::Ask::Abandon || (s.ask == Shared::Ask::Close && drained) || idle) {
        return false;
    }

    std::int64_t to = ChunkEnd(f, taken);
    if (s.takesAhead && phase == FeedPhase::Playing) {
        // A short tone that begins in this chunk goes whole, up to its last frame: a server that
        // stops while it plays holds all of it, and plays it whole. The rest of the chunk it
        // ends in is a chunk of its own, still open to what is queued there meanwhile (a sound
        // placed right behind it).
        for (const Shared::Segment& seg : s.queue) {
            if (seg.start >= to) break;
            if (seg.withdrawn || seg.start < taken) continue;
            const auto length = static_cast<std::int64_t>(seg.frames.size());
            if (seg.End() > to && length <= f.aheadFrames) to = seg.End();
            break;
        }
    }
    if (phase == FeedPhase::Stalled && s.catchesUp) {
        // The first chunk after a stall tells how the server resumed: one that catches up would
        // chop a sound begun in it, so such a sound waits a chunk (silence is written instead).
        bool begins = false;
        for (const Shared::Segment& seg : s.queue) {
            if (seg.withdrawn || seg.End() <= taken) continue;
            begins = seg.start >= taken && seg.start < to;
            break;
        }
        if (begins) {
            Go(s, FeedEvent::HeldBack);
            chunk.assign(static_cast<std::size_t>(to - taken), 0);
            s.progress.taken = to;
            return true;
        }
    }
    chunk.assign(static_cast<std::size_t>(to - taken), 0);
    if (phase == FeedPhase::CatchingUp) {
        // Silence while the server catches up; the queue waits.
        s.catchUpFrames += to - taken;
        s.progress.taken = to;
        return true;
    }
    FillLocked(s, taken, chunk);
    // A sound is kept until the server has surely played it: a stream that fails gives back
    // what it may not have (TakeUnheard).
    std::int64_t heard = to - f.bufferFrames - f.chunkFrames;
    if (s.played >= 0) heard = std::min(heard, s.played);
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
    switch (s.progress.phase) {
        case FeedPhase::Stalled:
        case FeedPhase::HoldingBack:
            // A server that plays on from where it stood has its buffer full again and makes
            // this chunk wait for room; one that catches up with its clock takes it at once.
            Go(s, heldUs < chunkUs / 2 && s.catchesUp ? FeedEvent::TakenAtOnce
                                                      : FeedEvent::TakenAtPace);
            return;
        case FeedPhase::Playing:
            if (heldUs < f.stallUs) return;
            Go(s, FeedEvent::HeldLong);
            s.stalledAt.writtenUs = sinceUs;  // when the stall began
            return;
        case FeedPhase::CatchingUp: {
            // Caught up once a chunk waits for the server again (half a chunk), or after as
            // much silence as the server could have missed and a second more.
            const std::int64_t missed =
                (s.progress.writtenUs - s.stalledAt.writtenUs) * f.rate / 1'000'000;
            if (heldUs < chunkUs / 2 && s.catchUpFrames < missed + f.rate) return;
            Go(s, FeedEvent::CaughtUp);
            return;
        }
        default:
            return;
    }
}

bool StreamFeeder::HeardOutLocked(const Shared& s) {
    // The rest of what the server holds is silence (a tone handed over whole may leave some
    // behind its fade).
    const StreamFormat& f = s.format;
    const FeedPhase phase = s.progress.phase;
    return s.ask == Shared::Ask::Close &&
           (phase == FeedPhase::Playing || phase == FeedPhase::Refading) &&
           s.progress.written >= s.useEnd + f.bufferFrames + f.chunkFrames;
}

bool StreamFeeder::PlayOutAhead(Shared& s, AudioBackend& backend,
                                std::unique_lock<std::mutex>& lock, std::int64_t to,
                                std::int64_t sinceUs) {
    const StreamFormat& f = s.format;
    const std::int64_t since = s.progress.written;
    while (s.progress.written < to && s.ask != Shared::Ask::Abandon) {
        const std::int64_t next = std::min(s.progress.written + f.chunkFrames, to);
        lock.unlock();
        s.time.SleepUntilUs(sinceUs + (next - since) * 1'000'000 / f.rate);
        const bool alive = backend.Alive();
        lock.lock();
        s.played = backend.PlayedFrames();
        if (!alive) return false;
        s.progress.written = next;
        s.progress.writtenUs = s.time.NowUs();
        if (s.progress.phase == FeedPhase::Refading) {
            // Faded out: the server gets the rest again, as it now is.
            const std::int64_t from = s.rewriteFrom;
            std::vector<std::int16_t> again(static_cast<std::size_t>(to - from), 0);
            FillLocked(s, from, again);
            lock.unlock();
            const bool rewritten = backend.Rewrite(from, again);
            lock.lock();
            if (!rewritten) return false;
            Go(s, FeedEvent::Rewritten);
        }
        // Closing: once the fade has been heard, the silence after it need not be.
        if (HeardOutLocked(s)) return true;
    }
    return true;
}

bool StreamFeeder::SoundingLocked(const Shared& s) {
    if (s.played < 0) return true;  // it cannot tell: as if one were
    // What it last said it had played is a little behind where it stood still: a sound from
    // there to two chunks on may have been cut.
    const std::int64_t to = s.played + 2 * std::int64_t{s.format.chunkFrames};
    return std::any_of(s.queue.begin(), s.queue.end(), [&](const Shared::Segment& seg) {
        return !seg.withdrawn && seg.start < to && seg.End() > s.played;
    });
}

void StreamFeeder::PaceLocked(Shared& s, std::unique_lock<std::mutex>& lock) {
    const StreamFormat& f = s.format;
    const std::int64_t ahead = s.progress.written - s.paceFrom - f.bufferFrames;
    if (ahead <= 0) return;
    const std::int64_t dueUs = s.paceFromUs + ahead * 1'000'000 / f.rate;
    if (s.time.NowUs() >= dueUs) return;
    lock.unlock();
    s.time.SleepUntilUs(dueUs);
    lock.lock();
}

void StreamFeeder::Run(const std::shared_ptr<Shared>& shared,
                       const std::vector<AudioBackendFactory>& backends) {
    Shared& s = *shared;
    RaiseFeederPriority();
    HoldBackBrokenPipe();
    s.time.ThreadStarts();
    {
        std::lock_guard lock(s.mutex);
        Go(s, FeedEvent::ThreadRuns);
    }

    std::unique_ptr<AudioBackend> backend;
    std::vector<OpenFailure> refusals;
    for (const AudioBackendFactory& make : backends) {
        backend = make();
        if (backend && backend->Open(s.format.rate, s.format.bufferFrames)) break;
        if (backend) refusals.push_back(backend->Failure());
        backend.reset();
        std::lock_guard lock(s.mutex);
        if (s.ask == Shared::Ask::Abandon) break;
    }
    std::unique_lock lock(s.mutex);
    s.refusals = std::move(refusals);
    if (!backend) {
        Go(s, FeedEvent::Refused);
    } else {
        s.progress.writtenUs = s.time.NowUs();
        s.paceFromUs = s.progress.writtenUs;
        s.takesAhead = backend->TakesAhead();
        s.catchesUp = backend->CatchesUp();
        s.cutsWhenStalled = backend->CutsWhenStalled();
        Go(s, FeedEvent::Opened);
        const StreamFormat& f = s.format;
        const std::int64_t chunkUs = std::int64_t{f.chunkFrames} * 1'000'000 / f.rate;
        std::vector<std::int16_t> chunk;
        FeedEvent end = FeedEvent::Ended;
        for (;;) {
            if (HeardOutLocked(s)) break;
            if (!s.takesAhead && s.progress.phase != FeedPhase::CatchingUp) PaceLocked(s, lock);
            // A stream that takes frames ahead waits for room first, and the chunk is made
            // when the server takes it; another one waits in the write. A server that cuts
            // what it holds when it stalls loses the stream at the stall limit if a sound was
            // sounding then (it has been cut); otherwise it waits as for any stall. The room
            // waited for is the rest of the chunk the feeder stands in: all of it, but after a
            // tone handed over whole.
            const auto first =
                static_cast<std::size_t>(ChunkEnd(f, s.progress.taken) - s.progress.taken);
            lock.unlock();
            const std::int64_t beforeUs = s.time.NowUs();
            AudioBackend::Room room = backend->WaitForRoom(first, f.stallUs);
            while (room == AudioBackend::Room::Late) {
                lock.lock();
                s.played = backend->PlayedFrames();
                const bool cut = s.cutsWhenStalled && SoundingLocked(s);
                lock.unlock();
                if (cut) break;
                room = backend->WaitForRoom(first, -1);
            }
            const std::int64_t roomUs = s.time.NowUs();
            lock.lock();
            s.played = backend->PlayedFrames();
            if (room != AudioBackend::Room::Ready) {
                end = FeedEvent::Lost;
                break;
            }
            if (s.takesAhead) WaitedLocked(s, beforeUs, roomUs - beforeUs);
            if (!TakeChunkLocked(s, chunk)) break;
            const std::int64_t to = s.progress.taken;
            const bool ahead = chunk.size() > first;
            lock.unlock();
            const bool ok = ahead ? backend->WriteAhead(chunk, first) : backend->Write(chunk);
            const std::int64_t nowUs = s.time.NowUs();
            lock.lock();
            if (!ok) {
                end = FeedEvent::Lost;
                break;
            }
            s.progress.written = ahead ? to - static_cast<std::int64_t>(chunk.size() - first) : to;
            s.progress.writtenUs = nowUs;
            if (!s.takesAhead) {
                // A write that the device held: it paces the stream itself.
                if (nowUs - roomUs >= chunkUs / 4) {
                    s.paceFrom = s.progress.written;
                    s.paceFromUs = nowUs;
                }
                WaitedLocked(s, roomUs, nowUs - roomUs);
            }
            if (ahead && !PlayOutAhead(s, *backend, lock, to, nowUs)) {
                end = FeedEvent::Lost;
                break;
            }
        }
        if (end != FeedEvent::Lost) s.queue.clear();
        lock.unlock();
        backend->Close();
        backend.reset();
        lock.lock();
        Go(s, end);
    }
    lock.unlock();
    s.time.ThreadEnds();
}

std::vector<FeedPhase> StreamFeeder::Phases() const {
    std::lock_guard lock(shared_->mutex);
    return {shared_->phases.begin(), shared_->phases.end()};
}

std::vector<OpenFailure> StreamFeeder::Refusals() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->refusals;
}

}  // namespace keylark
