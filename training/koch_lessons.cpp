// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/koch_lessons.h"

#include <algorithm>

#include "keying/code_table.h"
#include "keying/keylark_error.h"
#include "keying/text8.h"

namespace keylark {

// Prepares what a copy round keys: first the set of characters to draw from, then random groups of
// them. RoundCharacters gathers the set from the chosen source, a Koch lesson being a prefix of
// kKochOrder (lesson 1, or anything below it, gives "km"), and MakeCopyGroups draws from the set
// it is given.
std::u32string KochCharacters(int lesson) {
    const int n = std::clamp(lesson, 1, kKochLessons);
    return std::u32string(kKochOrder.substr(0, static_cast<std::size_t>(n) + 1));
}

namespace {

std::u32string Range(char32_t first, char32_t last) {
    std::u32string s;
    for (char32_t c = first; c <= last; ++c) s += c;
    return s;
}

}  // namespace

std::u32string RoundCharacters(RoundSource source, int lesson, std::u32string_view fillSet) {
    std::u32string drawn;
    switch (source) {
        case RoundSource::Koch:
            drawn = KochCharacters(lesson);
            break;
        case RoundSource::FillSet:
            drawn = LowercaseText(fillSet);
            break;
        case RoundSource::Letters:
            drawn = Range(U'a', U'z');
            break;
        case RoundSource::Digits:
            drawn = Range(U'0', U'9');
            break;
        case RoundSource::LettersAndDigits:
            drawn = Range(U'0', U'9') + Range(U'a', U'z');
            break;
        case RoundSource::Mix:
            // "随机组合" draws the codes 43..89 and lowercases them.
            drawn = LowercaseText(Range(43, 89));
            break;
    }
    std::u32string characters;
    for (const char32_t c : drawn) {
        // A character listed twice would be drawn twice as often. The fill set "AaB" arrives here
        // as "aab" and leaves as "ab".
        if (Keyable(c) && characters.find(c) == std::u32string::npos) characters += c;
    }
    // Thrown here because MakeCopyGroups would quietly return an empty text for an empty set.
    if (characters.empty()) throw KeylarkError(Tr("KochLessons", "填充字符中没有可以发报的字符"));
    return characters;
}

std::u32string MakeCopyGroups(std::u32string_view characters, int groups, RandomSource& random) {
    std::u32string text;
    if (characters.empty()) return text;
    const auto n = static_cast<std::int32_t>(characters.size());
    for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < kCopyGroupLength; ++i) {
            // Each draw is independent, so a character may come up again within a group.
            text += characters[static_cast<std::size_t>(random.Below(n))];
        }
        // The last group has its blank too: 2 groups make 12 characters.
        text += U' ';
    }
    return text;
}

}  // namespace keylark
