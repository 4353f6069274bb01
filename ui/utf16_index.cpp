#include "ui/utf16_index.h"

#include <algorithm>

namespace keylark {

void Utf16Index::Edited(std::int32_t at) {
    // Block k starts at or a code before k * kBlock; the units before a block that starts at or
    // before `at` stand.
    const auto keep = static_cast<std::size_t>(std::max(0, at) / kBlock + 1);
    if (starts_.size() > keep) {
        starts_.resize(keep);
        units_.resize(keep);
    }
    while (starts_.size() > 1 && starts_.back() > at) {
        starts_.pop_back();
        units_.pop_back();
    }
}

void Utf16Index::Extend(const Text8& text, std::size_t block) const {
    while (starts_.size() <= block) {
        std::int32_t start = static_cast<std::int32_t>(starts_.size()) * kBlock;
        if (start >= text.Length()) return;
        if (!text.IsBoundary(start)) --start;  // inside a line break or a wide character
        units_.push_back(units_.back() + text.Utf16Length(starts_.back(), start));
        starts_.push_back(start);
    }
}

std::int64_t Utf16Index::UnitsBefore(const Text8& text, std::int32_t offset) const {
    offset = std::clamp(offset, 0, text.Length());
    Extend(text, static_cast<std::size_t>(offset / kBlock));
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    const auto k = static_cast<std::size_t>(it - starts_.begin());
    return units_[k] + text.Utf16Length(*it, offset);
}

std::int32_t Utf16Index::OffsetOf(const Text8& text, std::int64_t units) const {
    if (units <= 0) return 0;
    // The blocks are counted on until one starts past `units` (or the text ends).
    while (units_.back() <= units && starts_.back() < text.Length()) {
        const std::size_t before = starts_.size();
        Extend(text, before);
        if (starts_.size() == before) break;
    }
    const auto it = std::upper_bound(units_.begin(), units_.end(), units) - 1;
    const auto k = static_cast<std::size_t>(it - units_.begin());
    return text.AfterUtf16(starts_[k], units - *it);
}

}  // namespace keylark
