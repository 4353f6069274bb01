// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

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
// A stream that stops taking samples (a stalled sound server) holds the time line: real time
// for the caller goes on only as the stream does, so the keying waits, at most its lead ahead of
// the ear, and nothing placed is dropped. When the stream moves again, keying goes on late and
// whole from where it was; the "when heard" cues wait for the stream all the while. (A caller
// that must not be held, the window, places its sound without waiting and paces itself by
// timers on this clock.)

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "keying/heard_cues.h"

namespace keylark {

struct TimeLineFormat {
    std::int32_t rate = 48000;        // [Hz]
    std::int32_t chunkFrames = 480;   // one write of the feeder
    std::int32_t bufferFrames = 960;  // the stream's buffer
    std::int32_t leadFrames = 3120;   // logical now ahead of what is heard
    std::int32_t slackFrames = 1200;  // idle time after which logical now catches up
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
    // Logical now as the calls have left it, not caught up: the end of what has been placed.
    std::int64_t PlacedEnd() const { return logical_; }

    // A stream has opened: logical now keeps its real time; the stream starts with the lead
    // of silence before it.
    void StreamOpened(const StreamView& s, std::int64_t nowUs);
    // The stream's sounds from stream position `from` on have been moved later by `frames`
    // (after a stall): logical time stays where it was, the stream runs later under it.
    void StreamShifted(std::int64_t from, std::int64_t frames);
    // Another stream takes over a lost one's sounds from its position `from` on, `frames` later
    // (earlier when negative); what came before was heard on the lost stream.
    void StreamReplaced(std::int64_t from, std::int64_t frames);
    // The stream has gone (closed, failed, abandoned): steady time from `atUs` on, going on
    // from what the stream had played.
    void StreamClosed(const StreamView& last, std::int64_t atUs);

    // Places `frames` at logical now; returns its stream position (-1 without a stream) and
    // moves logical now to its end. The cues waiting for it go where it begins, a wait's
    // silence as well as a sound. A sound (`audible`, not a wait) at a place the feeder has
    // already passed (`taken`) moves the time line on to the first free frame, so that it is
    // played whole.
    std::int64_t Place(const StreamView& s, std::int64_t frames, std::int64_t taken,
                       std::int64_t nowUs, bool audible);

    // A mark at the present end of what is placed (HeardLine); logical now does not catch up.
    std::uint64_t Mark();
    // What withdrawing back to `mark` takes: nothing when refused (a cue after it has run, what
    // was placed after it has begun to be heard, or, without a stream, a sound after it has
    // begun); otherwise the stream position from which
    // the feeder must give its sounds back (-1: none to give back).
    std::optional<std::int64_t> WithdrawalFrom(std::uint64_t mark, const StreamView& s,
                                               std::int64_t nowUs) const;
    // The feeder has given them back: the time line returns to the mark. Until the stream
    // reaches the first sound withdrawn, logical now does not catch up with real time, so that
    // work done again goes where it was.
    void Withdrawn(std::uint64_t mark);

    // The real time [µs] to look again at when waiting for RealNow (or, with `heard`, HeardNow)
    // to reach `logical`: exact between two writes, a guess while the stream has to move on.
    std::int64_t WakeUs(const StreamView& s, std::int64_t logical, bool heard,
                        std::int64_t nowUs) const;

    // Display cues (HeardLine::WhenHeard, AfterHeard, StepEnded).
    void AddCue(const StreamView& s, std::int64_t nowUs, std::function<void()> cue);
    // False (the cue not taken) when no cue waits.
    bool AddCueBehind(std::function<void()>& cue);
    void StepEnded() { cues_.StepEnded(); }
    // The next cue that is due at `nowUs`, or an empty function.
    std::function<void()> TakeDueCue(const StreamView& s, std::int64_t nowUs);
    // Real time of the next cue [µs], -1 for none.
    std::int64_t NextCueUs(const StreamView& s, std::int64_t nowUs) const;

    std::int64_t FramesToUs(std::int64_t frames) const;
    std::int64_t UsToFrames(std::int64_t us) const;
    const TimeLineFormat& Format() const { return format_; }

  private:
    std::int64_t AheadFrames() const { return format_.leadFrames - format_.bufferFrames; }
    // How far the stream has moved since the last write.
    std::int64_t MovedFrames(const StreamView& s, std::int64_t nowUs) const;

    TimeLineFormat format_;
    std::int64_t logical_ = 0;  // logical now [frames]
    // Without a stream: logical frame anchorLogical_ was at real time anchorUs_.
    std::int64_t anchorLogical_ = 0;
    std::int64_t anchorUs_ = 0;
    // With a stream: the stream position of logical 0.
    std::int64_t offset_ = 0;
    struct Placed {
        std::uint64_t seq;
        std::int64_t logical;
        std::int64_t at;  // stream position, -1 without a stream
        bool audible;
    };
    struct MarkAt {
        std::uint64_t seq;
        std::int64_t logical;
    };
    std::uint64_t nextSeq_ = 0;
    std::deque<Placed> placed_;    // the last few, in placing order
    std::deque<MarkAt> marks_;     // the last few
    std::uint64_t firstMark_ = 0;  // the id of marks_.front()
    std::int64_t holdUntil_ = -1;  // stream position; no catch-up before the stream gets there
    HeardCues cues_;
};

}  // namespace keylark
