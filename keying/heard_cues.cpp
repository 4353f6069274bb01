// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/heard_cues.h"

#include <algorithm>
#include <utility>

namespace keylark {

void HeardCues::Add(std::uint64_t seq, std::int64_t at, std::function<void()> cue) {
    waiting_.push_back({seq, at, std::move(cue)});
}

bool HeardCues::AddBehind(std::uint64_t seq, std::function<void()>& cue) {
    // Waiting cues run after the placed ones, so the last of them is the one to follow; in the
    // same queue, the new cue moves with it when Placed sets the start.
    if (!waiting_.empty()) {
        waiting_.push_back({seq, waiting_.back().at, std::move(cue)});
        return true;
    }
    // The cue has not been moved from here, so the caller still holds it.
    if (placed_.empty()) return false;
    placed_.push_back({seq, placed_.back().at, std::move(cue)});
    return true;
}

void HeardCues::Placed(std::int64_t start) {
    for (Cue& cue : waiting_) {
        cue.at = start;
        placed_.push_back(std::move(cue));
    }
    waiting_.clear();
}

void HeardCues::StepEnded() {
    for (Cue& cue : waiting_) placed_.push_back(std::move(cue));
    waiting_.clear();
}

std::function<void()> HeardCues::TakeDue(std::int64_t heard) {
    // Only the front is tested, so a cue not yet due holds back those behind it.
    if (placed_.empty() || placed_.front().at > heard) return {};
    Cue cue = std::move(placed_.front());
    // Off the queue before the caller runs it, so the cue itself may add or withdraw others.
    placed_.pop_front();
    lastRunSeq_ = anyRun_ ? std::max(lastRunSeq_, cue.seq) : cue.seq;
    anyRun_ = true;
    return std::move(cue.run);
}

std::optional<std::int64_t> HeardCues::Next() const {
    if (placed_.empty()) return std::nullopt;
    return placed_.front().at;
}

void HeardCues::WithdrawFrom(std::uint64_t seq) {
    // The mark is inclusive: with seq 7, cues 7 and 8 go and 6 stays.
    const auto later = [seq](const Cue& c) { return c.seq >= seq; };
    placed_.erase(std::remove_if(placed_.begin(), placed_.end(), later), placed_.end());
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), later), waiting_.end());
}

}  // namespace keylark
