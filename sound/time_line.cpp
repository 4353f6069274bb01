// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/time_line.h"

#include <algorithm>
#include <utility>

namespace keylark {
namespace {

// How often a caller looks again while the stream is behind its schedule [µs].
constexpr std::int64_t kLateLookUs = 2'000;

}  // namespace

TimeLine::TimeLine(TimeLineFormat format, std::int64_t nowUs) : format_(format), anchorUs_(nowUs) {
    format_.chunkFrames = std::max(format_.chunkFrames, 1);
    format_.bufferFrames = std::max(format_.bufferFrames, format_.chunkFrames);
}

std::int64_t TimeLine::FramesToUs(std::int64_t frames) const {
    return frames * 1'000'000 / format_.rate;
}

std::int64_t TimeLine::UsToFrames(std::int64_t us) const {
    const std::int64_t scaled = us * format_.rate;
    // Rounded to nearest, also for negative times.
    return scaled >= 0 ? (scaled + 500'000) / 1'000'000 : -((-scaled + 500'000) / 1'000'000);
}

std::int64_t TimeLine::MovedFrames(const StreamView& s, std::int64_t nowUs) const {
    // Between two writes the stream moves on at its rate, by one chunk at most. A stream that
    // stops taking samples (a stalled server) holds the clock: nothing goes on without it.
    const std::int64_t sinceUs = std::max<std::int64_t>(nowUs - s.writtenUs, 0);
    return std::min(UsToFrames(sinceUs), std::int64_t{format_.chunkFrames});
}

std::int64_t TimeLine::RealNow(const StreamView& s, std::int64_t nowUs) const {
    if (!s.open) return anchorLogical_ + UsToFrames(nowUs - anchorUs_);
    return s.written + MovedFrames(s, nowUs) + AheadFrames() - offset_;
}

std::int64_t TimeLine::HeardNow(const StreamView& s, std::int64_t nowUs) const {
    if (!s.open) return RealNow(s, nowUs);
    return s.written + MovedFrames(s, nowUs) + AheadFrames() - offset_ - format_.leadFrames;
}

std::int64_t TimeLine::LogicalNow(const StreamView& s, std::int64_t nowUs) {
    const std::int64_t real = RealNow(s, nowUs);
    const bool held = s.open && s.written + format_.chunkFrames < holdUntil_;
    if (real > logical_ + format_.slackFrames && !held) logical_ = real;
    return logical_;
}

void TimeLine::AdvanceTo(std::int64_t logical) {
    logical_ = std::max(logical_, logical);
}

void TimeLine::StreamOpened(const StreamView& s, std::int64_t nowUs) {
    holdUntil_ = -1;  // positions of a stream before this one
    const std::int64_t start = LogicalNow(StreamView{}, nowUs);
    offset_ = s.written + MovedFrames(s, nowUs) + AheadFrames() - start;
}

void TimeLine::StreamShifted(std::int64_t from, std::int64_t frames) {
    offset_ += frames;
    for (Placed& p : placed_) {
        if (p.at >= from) p.at += frames;
    }
    if (holdUntil_ >= from) holdUntil_ += frames;
}

void TimeLine::StreamReplaced(std::int64_t from, std::int64_t frames) {
    for (Placed& p : placed_) {
        if (p.at >= 0 && p.at < from) p.at = -1;  // heard: withdrawn by logical time only
    }
    if (holdUntil_ < from) holdUntil_ = -1;
    StreamShifted(from, frames);
}

void TimeLine::StreamClosed(const StreamView& last, std::int64_t atUs) {
    anchorLogical_ = RealNow(last, atUs);
    anchorUs_ = atUs;
}

std::int64_t TimeLine::Place(const StreamView& s, std::int64_t frames, std::int64_t taken,
                             std::int64_t nowUs, bool audible) {
    const std::int64_t start = LogicalNow(s, nowUs);
    logical_ = start + frames;
    cues_.Placed(start);
    placed_.push_back({nextSeq_++, start, s.open ? start + offset_ : -1, audible});
    if (placed_.size() > 512) placed_.pop_front();
    if (!s.open) return -1;
    std::int64_t at = start + offset_;
    if (audible && at < taken) {
        // Too late for its place: the feeder has passed it. Play it as early as the stream
        // allows and move the time line with it.
        offset_ += taken - at;
        at = taken;
        placed_.back().at = at;
    }
    return at;
}

std::uint64_t TimeLine::Mark() {
    marks_.push_back({nextSeq_, logical_});
    if (marks_.size() > 64) {
        marks_.pop_front();
        ++firstMark_;
    }
    return firstMark_ + marks_.size() - 1;
}

std::optional<std::int64_t> TimeLine::WithdrawalFrom(std::uint64_t mark, const StreamView& s,
                                                     std::int64_t nowUs) const {
    if (mark < firstMark_ || mark - firstMark_ >= marks_.size()) return std::nullopt;
    const MarkAt& m = marks_[mark - firstMark_];
    if (cues_.RanSince(m.seq)) return std::nullopt;
    // A step is heard from its first silence on: once the ear is there, it stays.
    const std::int64_t heard = HeardNow(s, nowUs);
    for (const Placed& p : placed_) {
        if (p.seq >= m.seq && p.logical <= heard) return std::nullopt;
    }
    for (const Placed& p : placed_) {
        if (p.seq < m.seq || !p.audible) continue;
        if (p.at >= 0) return p.at;
        // Without a stream: refused once the sound's time has come.
        if (p.logical <= RealNow(s, nowUs)) return std::nullopt;
        return -1;
    }
    return -1;
}

void TimeLine::Withdrawn(std::uint64_t mark) {
    const MarkAt m = marks_[mark - firstMark_];
    holdUntil_ = -1;
    for (const Placed& p : placed_) {
        if (p.seq >= m.seq && p.audible && p.at >= 0) {
            holdUntil_ = p.at;
            break;
        }
    }
    std::erase_if(placed_, [&](const Placed& p) { return p.seq >= m.seq; });
    cues_.WithdrawFrom(m.seq);
    logical_ = m.logical;
}

std::int64_t TimeLine::WakeUs(const StreamView& s, std::int64_t logical, bool heard,
                              std::int64_t nowUs) const {
    if (!s.open) return anchorUs_ + FramesToUs(logical - anchorLogical_);
    // The write position at which `logical` falls due.
    const std::int64_t need =
        logical + offset_ - AheadFrames() + (heard ? format_.leadFrames : 0) - s.written;
    if (need <= format_.chunkFrames) return s.writtenUs + FramesToUs(need);
    // A stream that has not filled its buffer yet (just opened, or not yet taking samples) takes
    // the next writes at once, not at its rate: the last write tells nothing of when it gets
    // there.
    if (s.written < format_.bufferFrames) return nowUs + kLateLookUs;
    // The stream has to move on first: when it would, at its rate, or a little later if it is
    // behind.
    return std::max(s.writtenUs + FramesToUs(need), nowUs + kLateLookUs);
}

void TimeLine::AddCue(const StreamView& s, std::int64_t nowUs, std::function<void()> cue) {
    cues_.Add(nextSeq_++, LogicalNow(s, nowUs), std::move(cue));
}

bool TimeLine::AddCueBehind(std::function<void()>& cue) {
    return cues_.AddBehind(nextSeq_++, cue);
}

std::function<void()> TimeLine::TakeDueCue(const StreamView& s, std::int64_t nowUs) {
    return cues_.TakeDue(HeardNow(s, nowUs));
}

std::int64_t TimeLine::NextCueUs(const StreamView& s, std::int64_t nowUs) const {
    const std::optional<std::int64_t> next = cues_.Next();
    if (!next) return -1;
    return WakeUs(s, *next, true, nowUs);
}

}  // namespace keylark
