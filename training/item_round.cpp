// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/item_round.h"

#include <algorithm>
#include <cmath>

#include "training/copy_alignment.h"
#include "training/item_sources.h"

namespace keylark {

// Runs a list of items one at a time: Copied scores the current one, records it with its speed and
// sets the speed of the next. The count of results is also the index of the current item, so
// Current and Copied need an item left: ask Over first. The constructor puts swapped bounds in
// order before it clamps the start speed, since std::clamp needs them so.
ItemRound::ItemRound(std::vector<std::u32string> items, double startWpm, SpeedBounds bounds,
                     std::int64_t lengthUs)
    : items_(std::move(items)), bounds_(bounds), lengthUs_(lengthUs) {
    if (bounds_.lowest > bounds_.highest) std::swap(bounds_.lowest, bounds_.highest);
    wpm_ = std::clamp(startWpm, bounds_.lowest, bounds_.highest);
}

bool ItemRound::Over() const {
    return stopped_ || done_.size() >= items_.size() ||
           (lengthUs_ > 0 && timing_.keyedUs >= lengthUs_);
}

int ItemRound::CurrentWpm() const {
    return static_cast<int>(std::lround(wpm_));
}

bool ItemRound::Copied(const KeyedTiming& timing, std::u32string_view typed) {
    const std::u32string& item = Current();
    // The copy as a round's copy is read: lowercased, full-width forms as ASCII, blanks one.
    const std::u32string copy = NormalizeCopy(typed);
    const bool right = ScoreItems({item}, copy).front();
    // Recorded before wpm_ changes, as the whole speed this item was keyed at; wpm_ itself keeps
    // its fraction from item to item.
    done_.push_back({item, right, static_cast<double>(CurrentWpm())});
    copied_ += copy;
    copied_ += U' ';
    timing_.keyedUs += timing.keyedUs;
    timing_.elementUs += timing.elementUs;
    wpm_ = NextItemSpeed(wpm_, right, bounds_);
    return right;
}

std::u32string ItemRound::SentText() const {
    std::vector<std::u32string> items;
    for (const ItemResult& r : done_) items.push_back(r.item);
    return ItemsText(items);
}

}  // namespace keylark
