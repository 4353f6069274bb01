// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/round_timing.h"

#include <algorithm>

#include "keying/code_table.h"
#include "training/koch_lessons.h"

namespace keylark {

namespace {

struct Units {
    std::int64_t elements = 0;  // of the characters' elements and the gaps inside them
    std::int64_t keyed = 0;     // of the whole text as the program keys it
};

Units ParisUnits(std::u32string_view text) {
    Units units;
    for (const char32_t c : text) {
        if (c > 0xFF) continue;
        const CodeEntry& entry = LookUpCode(static_cast<unsigned char>(c));
        if (entry.kind == EntryKind::WordSpace) {
            units.keyed += 4;
        } else if (entry.kind == EntryKind::Elements) {
            std::int64_t n = static_cast<std::int64_t>(entry.elements.size()) - 1;
            for (const char e : entry.elements) n += e == '.' ? 1 : 3;
            units.elements += n;
            units.keyed += 3 + n;
        }
    }
    return units;
}

// Words per minute at `units` PARIS units in `us`: a unit lasts 1200 / wpm ms.
double Wpm(std::int64_t units, std::int64_t us) {
    return units > 0 && us > 0 ? 1.2e6 * static_cast<double>(units) / static_cast<double>(us) : 0;
}

}  // namespace

ParisSpeeds SpeedsAsKeyed(std::u32string_view text, const KeyedTiming& timing) {
    const Units units = ParisUnits(text);
    return {Wpm(units.elements, timing.elementUs), Wpm(units.keyed, timing.keyedUs)};
}

std::int64_t CopyGraceMs(std::u32string_view text, const KeyedTiming& timing) {
    constexpr std::int64_t kLastCharacterMs = 2000;
    std::int64_t groupMs = 0;
    if (!text.empty()) {
        // A group is kCopyGroupLength characters and a blank: that many of the text's steps.
        groupMs =
            timing.keyedUs * (kCopyGroupLength + 1) / static_cast<std::int64_t>(text.size()) / 1000;
    }
    return std::clamp<std::int64_t>(2 * groupMs + kLastCharacterMs, 3000, 120000);
}

}  // namespace keylark
