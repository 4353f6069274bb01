// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/received_budget.h"

#include <algorithm>

namespace keylark {

// Keeps one account of the received text for all connections, with every count guarded by one
// mutex. Room moves from Take into the reservation, then either back through GiveBack or, through
// Added, into the text's length. Begin and End bracket each connection, so that the last one out
// can report a cut.
ReceivedBudget::ReceivedBudget(std::size_t maxBytes, std::size_t maxLines)
    : maxBytes_(maxBytes), maxLines_(maxLines) {}

std::size_t ReceivedBudget::Take(std::size_t want) {
    std::lock_guard lock(mutex_);
    const std::size_t used = length_ + reserved_;
    // With a bound of 100, a length of 70 and 20 reserved, a request for 50 gets 10.
    const std::size_t room = used < maxBytes_ ? std::min(want, maxBytes_ - used) : 0;
    reserved_ += room;
    return room;
}

void ReceivedBudget::GiveBack(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // The clamp keeps the unsigned count from wrapping below zero.
    reserved_ -= std::min(bytes, reserved_);
}

void ReceivedBudget::Emptied() {
    std::lock_guard lock(mutex_);
    // The reservation stays, since those bytes are still held by readers.
    length_ = lines_ = 0;
    cut_ = false;
}

std::size_t ReceivedBudget::LinesRoom() const {
    std::lock_guard lock(mutex_);
    return lines_ < maxLines_ ? maxLines_ - lines_ : 0;
}

void ReceivedBudget::Added(std::size_t bytes, std::size_t lines, std::size_t length) {
    std::lock_guard lock(mutex_);
    // Releasing the reservation and setting the new length under one lock keeps Take from seeing
    // the bytes in neither count or in both.
    reserved_ -= std::min(bytes, reserved_);
    lines_ += lines;
    length_ = length;
}

void ReceivedBudget::Begin() {
    std::lock_guard lock(mutex_);
    ++serving_;
}

std::optional<std::size_t> ReceivedBudget::End(bool cut) {
    std::lock_guard lock(mutex_);
    --serving_;
    cut_ = cut_ || cut;
    if (serving_ > 0 || !cut_) return std::nullopt;
    // Clearing the flag makes the report happen once per cut.
    cut_ = false;
    return length_;
}

}  // namespace keylark
