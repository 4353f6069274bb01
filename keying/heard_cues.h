// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The "when heard" cues of a time line (HeardLine::WhenHeard), kept in the order they will run:
// a cue waits for the next thing placed after it (a sound, or the silence of a wait) and then
// goes where that begins; cues still waiting when the step ends go at the logical time they were
// placed at. Logical times
// are in the time line's own unit; every cue carries the time line's sequence number of its
// placing, so that a withdrawal can take back what was placed after a mark.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace keylark {

class HeardCues {
  public:
    void Add(std::uint64_t seq, std::int64_t at, std::function<void()> cue);
    // Places a cue behind every cue placed so far; false (the cue not taken) when none waits.
    bool AddBehind(std::uint64_t seq, std::function<void()>& cue);
    // A sound or a wait is placed from `start` on: the waiting cues go there.
    void Placed(std::int64_t start);
    // The step has ended: the waiting cues go at the times they were placed at.
    void StepEnded();
    // Takes the next cue due when logical time `heard` is being heard, or an empty function.
    std::function<void()> TakeDue(std::int64_t heard);
    // The logical time of the next cue that has a place, if any.
    std::optional<std::int64_t> Next() const;
    // Whether a cue placed at or after sequence number `seq` has run.
    bool RanSince(std::uint64_t seq) const { return anyRun_ && lastRunSeq_ >= seq; }
    // Takes back the cues placed at or after `seq` that have not run.
    void WithdrawFrom(std::uint64_t seq);

  private:
    struct Cue {
        std::uint64_t seq;
        std::int64_t at;
        std::function<void()> run;
    };
    std::deque<Cue> placed_;   // in the order they run
    std::deque<Cue> waiting_;  // for the next sound
    bool anyRun_ = false;
    std::uint64_t lastRunSeq_ = 0;
};

}  // namespace keylark
