#pragma once

// The time line of the audio output: where a sound or a wait goes on the stream, what real time
// a logical time stands for, and which logical time is being heard. Plain arithmetic on frames,
// driven by the times [µs] and the stream progress it is given; the audio output owns it and
// calls it from the user-interface thread only.
//
// Logical time advances by exactly the length of every sound and wait. While a stream plays,
// logical now runs a constant lead ahead of what is heard, so the next call's sound is queued
// before the feeder gets there. After the caller has been idle for longer than the slack,
// logical now catches up with real time. Without a stream the time line is plain steady time.
//
// A stream that stops taking samples (a stalled sound server) must not hold the caller: once no
// write has returned for the stall limit, real time goes on without the stream, and the caller
// goes on placing sound; nothing placed is dropped. What is heard stays with the stream: the
// "when heard" cues wait for it, and when the stream moves again the caller waits until the
// stream has caught up with the time line, so keying goes on late and whole.

#include <cstdint>
#include <deque>
#include <functional>

namespace keylark {

struct TimeLineFormat {
    std::int32_t rate = 48000;        // [Hz]
    std::int32_t chunkFrames = 480;   // one write of the feeder
    std::int32_t bufferFrames = 960;  // the stream's buffer
    std::int32_t leadFrames = 3120;   // logical now ahead of what is heard
    std::int32_t slackFrames = 1200;  // idle time after which logical now catches up
    std::int64_t stallUs = 250'000;   // no write for this long: time goes on without the stream
};

// What the time line needs to know of the stream.
struct StreamView {
    bool open = false;
    std::int64_t written = 0;    // stream position up to which the writes have returned
    std::int64_t writtenUs = 0;  // real time of that return
};

class TimeLine {
  public:
    TimeLine(TimeLineFormat format, std::int64_t nowUs);

    // The logical frame that real time `nowUs` maps to.
    std::int64_t RealNow(const StreamView& s, std::int64_t nowUs) const;
    // The logical frame being heard at `nowUs` (with a stream, it follows the writes only).
    std::int64_t HeardNow(const StreamView& s, std::int64_t nowUs) const;
    // Logical now, caught up with real time after an idle spell.
    std::int64_t LogicalNow(const StreamView& s, std::int64_t nowUs);
    // Sets logical now to `logical` if that is later.
    void AdvanceTo(std::int64_t logical);

    // A stream has opened: logical now keeps its real time; the stream starts with the lead
    // of silence before it.
    void StreamOpened(const StreamView& s, std::int64_t nowUs);
    // The stream has gone (closed, failed, abandoned): steady time from `atUs` on, going on
    // from what the stream had played.
    void StreamClosed(const StreamView& last, std::int64_t atUs);

    // Places `frames` at logical now; returns its stream position (-1 without a stream) and
    // moves logical now to its end. A place the feeder has already passed (`taken`) moves the
    // time line on to the first free frame, so the sound is played whole.
    std::int64_t Place(const StreamView& s, std::int64_t frames, std::int64_t taken,
                       std::int64_t nowUs);

    // The real time [µs] to look again at when waiting for RealNow (or, with `heard`, HeardNow)
    // to reach `logical`: exact between two writes, a guess while the stream has to move on.
    std::int64_t WakeUs(const StreamView& s, std::int64_t logical, bool heard,
                        std::int64_t nowUs) const;

    // Display cues: run once the sound placed at logical now is heard.
    void AddCue(std::int64_t logical, std::function<void()> cue);
    // The next cue that is due at `nowUs`, or an empty function.
    std::function<void()> TakeDueCue(const StreamView& s, std::int64_t nowUs);
    // Real time of the next cue [µs], -1 for none.
    std::int64_t NextCueUs(const StreamView& s, std::int64_t nowUs) const;

    std::int64_t FramesToUs(std::int64_t frames) const;
    std::int64_t UsToFrames(std::int64_t us) const;
    const TimeLineFormat& Format() const { return format_; }

  private:
    std::int64_t AheadFrames() const { return format_.leadFrames - format_.bufferFrames; }
    // How far the stream has moved since the last write, as the caller's clock sees it.
    std::int64_t MovedFrames(const StreamView& s, std::int64_t nowUs, bool heard) const;

    TimeLineFormat format_;
    std::int64_t logical_ = 0;  // logical now [frames]
    // Without a stream: logical frame anchorLogical_ was at real time anchorUs_.
    std::int64_t anchorLogical_ = 0;
    std::int64_t anchorUs_ = 0;
    // With a stream: the stream position of logical 0.
    std::int64_t offset_ = 0;
    struct Cue {
        std::int64_t logical;
        std::function<void()> run;
    };
    std::deque<Cue> cues_;  // in logical order
};

}  // namespace keylark
