// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/utf16_index.h"

#include <algorithm>

namespace keylark {

void Utf16Index::Reset() {
    starts_.assign(1, 0);
    units_.assign(1, 0);
}

std::int32_t Utf16Index::NextStart(const Text8& text, std::int32_t start) {
    std::int32_t next = start + kBlock;
    if (next < text.Length() && !text.IsBoundary(next))
        --next;  // inside a line break or a wide character
    return next;
}

void Utf16Index::Edited(const Text8& text, std::int32_t at, std::int32_t removed,
                        std::int32_t inserted) {
    // Blocks that start at or before the edit stand; those inside the removed codes go; those
    // after it move by the codes the edit added, and by the units it added.
    const auto first = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto after = std::lower_bound(first, starts_.end(), at + removed);
    const auto keep = first - starts_.begin();
    units_.erase(units_.begin() + keep, units_.begin() + (after - starts_.begin()));
    starts_.erase(first, after);
    const auto next = static_cast<std::size_t>(keep);
    if (next == starts_.size()) return;  // the blocks after the edit were not counted yet
    const std::int32_t moved = inserted - removed;
    const std::int32_t nextStart = starts_[next] + moved;
    // From the block before the edit to the one after it: new blocks where the gap is wide.
    std::vector<std::int32_t> gapStarts;
    std::vector<std::int64_t> gapUnits;
    std::int32_t start = starts_[next - 1];
    std::int64_t units = units_[next - 1];
    for (std::int32_t s = NextStart(text, start); s + kBlock / 2 < nextStart;
         s = NextStart(text, s)) {
        units += text.Utf16Length(start, s);
        gapStarts.push_back(s);
        gapUnits.push_back(units);
        start = s;
    }
    units += text.Utf16Length(start, nextStart);
    const std::int64_t added = units - units_[next];
    for (std::size_t k = next; k < starts_.size(); ++k) {
        starts_[k] += moved;
        units_[k] += added;
    }
    starts_.insert(starts_.begin() + keep, gapStarts.begin(), gapStarts.end());
    units_.insert(units_.begin() + keep, gapUnits.begin(), gapUnits.end());
}

void Utf16Index::Extend(const Text8& text, std::int32_t offset) const {
    while (starts_.back() + kBlock <= offset && starts_.back() + kBlock < text.Length()) {
        const std::int32_t start = NextStart(text, starts_.back());
        units_.push_back(units_.back() + text.Utf16Length(starts_.back(), start));
        starts_.push_back(start);
    }
}

std::int64_t Utf16Index::UnitsBefore(const Text8& text, std::int32_t offset) const {
    offset = std::clamp(offset, 0, text.Length());
    Extend(text, offset);
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    const auto k = static_cast<std::size_t>(it - starts_.begin());
    return units_[k] + text.Utf16Length(*it, offset);
}

std::int32_t Utf16Index::OffsetOf(const Text8& text, std::int64_t units) const {
    if (units <= 0) return 0;
    // The blocks are counted on until one starts past `units` (or the text ends).
    while (units_.back() <= units && starts_.back() + kBlock < text.Length()) {
        Extend(text, starts_.back() + kBlock);
    }
    const auto it = std::upper_bound(units_.begin(), units_.end(), units) - 1;
    const auto k = static_cast<std::size_t>(it - units_.begin());
    return text.AfterUtf16(starts_[k], units - *it);
}

}  // namespace keylark
