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

std::int64_t TimeLine::MovedFrames(const StreamView& s, std::int64_t nowUs, bool heard) const {
    // Between two writes the stream moves on at its rate, by one chunk at most. Past the stall
    // limit the caller's clock goes on without it; what is heard never does.
    const std::int64_t sinceUs = std::max<std::int64_t>(nowUs - s.writtenUs, 0);
    const std::int64_t chunk = format_.chunkFrames;
    if (heard || sinceUs < format_.stallUs) return std::min(UsToFrames(sinceUs), chunk);
    return chunk + UsToFrames(sinceUs - format_.stallUs);
}

std::int64_t TimeLine::RealNow(const StreamView& s, std::int64_t nowUs) const {
    if (!s.open) return anchorLogical_ + UsToFrames(nowUs - anchorUs_);
    return s.written + MovedFrames(s, nowUs, false) + AheadFrames() - offset_;
}

std::int64_t TimeLine::HeardNow(const StreamView& s, std::int64_t nowUs) const {
    if (!s.open) return RealNow(s, nowUs);
    return s.written + MovedFrames(s, nowUs, true) + AheadFrames() - offset_ - format_.leadFrames;
}

std::int64_t TimeLine::LogicalNow(const StreamView& s, std::int64_t nowUs) {
    const std::int64_t real = RealNow(s, nowUs);
    if (real > logical_ + format_.slackFrames) logical_ = real;
    return logical_;
}

void TimeLine::AdvanceTo(std::int64_t logical) {
    logical_ = std::max(logical_, logical);
}

void TimeLine::StreamOpened(const StreamView& s, std::int64_t nowUs) {
    const std::int64_t start = LogicalNow(StreamView{}, nowUs);
    offset_ = s.written + MovedFrames(s, nowUs, false) + AheadFrames() - start;
}

void TimeLine::StreamClosed(const StreamView& last, std::int64_t atUs) {
    anchorLogical_ = RealNow(last, atUs);
    anchorUs_ = atUs;
}

std::int64_t TimeLine::Place(const StreamView& s, std::int64_t frames, std::int64_t taken,
                             std::int64_t nowUs) {
    const std::int64_t start = LogicalNow(s, nowUs);
    logical_ = start + frames;
    if (!s.open) return -1;
    std::int64_t at = start + offset_;
    if (at < taken) {
        // Too late for its place: the feeder has passed it. Play it as early as the stream
        // allows and move the time line with it.
        offset_ += taken - at;
        at = taken;
    }
    return at;
}

std::int64_t TimeLine::WakeUs(const StreamView& s, std::int64_t logical, bool heard,
                              std::int64_t nowUs) const {
    if (!s.open) return anchorUs_ + FramesToUs(logical - anchorLogical_);
    // The write position at which `logical` falls due.
    const std::int64_t need =
        logical + offset_ - AheadFrames() + (heard ? format_.leadFrames : 0) - s.written;
    if (need <= format_.chunkFrames) return s.writtenUs + FramesToUs(need);
    // The stream has to move on first: when it would, at its rate, or a little later if it is
    // behind; without it, the caller's clock reaches `logical` after the stall limit.
    std::int64_t wake = std::max(s.writtenUs + FramesToUs(need), nowUs + kLateLookUs);
    if (!heard) {
        wake =
            std::min(wake, s.writtenUs + format_.stallUs + FramesToUs(need - format_.chunkFrames));
    }
    return wake;
}

void TimeLine::AddCue(std::int64_t logical, std::function<void()> cue) {
    cues_.push_back({logical, std::move(cue)});
}

std::function<void()> TimeLine::TakeDueCue(const StreamView& s, std::int64_t nowUs) {
    if (cues_.empty() || cues_.front().logical > HeardNow(s, nowUs)) return {};
    std::function<void()> cue = std::move(cues_.front().run);
    cues_.pop_front();
    return cue;
}

std::int64_t TimeLine::NextCueUs(const StreamView& s, std::int64_t nowUs) const {
    if (cues_.empty()) return -1;
    return WakeUs(s, cues_.front().logical, true, nowUs);
}

}  // namespace keylark
