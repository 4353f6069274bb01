// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A round of whole items, item by item: the item keyed, its copy scored whole, and the next item
// keyed at the speed that follows (training/adaptive_speed.h), until the items or the round's
// time run out. What the round was (the text sent and copied, each item right or not at its
// speed: the speed curve) comes out for its score and the history. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "training/adaptive_speed.h"
#include "training/history_round.h"
#include "training/round_timing.h"

namespace keylark {

class ItemRound {
  public:
    // `items` in the order they are keyed; the first at `startWpm` (brought into the bounds).
    // The round is over once `lengthUs` of keying have passed (0: when the items run out).
    ItemRound(std::vector<std::u32string> items, double startWpm, SpeedBounds bounds,
              std::int64_t lengthUs);

    bool Over() const;
    // The item to key next and its speed [wpm, whole].
    const std::u32string& Current() const { return items_[done_.size()]; }
    int CurrentWpm() const;
    // The current item was keyed in `timing`, and `typed` is its copy: scores it and moves on to
    // the next at the speed that follows. Returns whether it was copied right.
    bool Copied(const KeyedTiming& timing, std::u32string_view typed);
    // Ends the round after the items copied so far.
    void Stop() { stopped_ = true; }

    const std::vector<ItemResult>& Results() const { return done_; }
    // The items copied so far as a round's text: each followed by one blank; and the copies,
    // each followed by one blank.
    std::u32string SentText() const;
    const std::u32string& CopiedText() const { return copied_; }
    // The keying time of the items so far.
    const KeyedTiming& Timing() const { return timing_; }

  private:
    std::vector<std::u32string> items_;
    SpeedBounds bounds_;
    std::int64_t lengthUs_;
    double wpm_;
    bool stopped_ = false;
    std::vector<ItemResult> done_;
    std::u32string copied_;
    KeyedTiming timing_;
};

}  // namespace keylark
