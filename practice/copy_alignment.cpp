// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/copy_alignment.h"

#include <algorithm>
#include <cstdint>

#include "keying/text8.h"

namespace keylark {

namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
           c == U'\u00A0' || c == U'\u3000';
}

}  // namespace

std::u32string NormalizeCopy(std::u32string_view text) {
    std::u32string out;
    bool blank = false;
    for (const char32_t c : LowercaseText(text)) {
        if (IsSpace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += U' ';
        blank = false;
        out += c;
    }
    return out;
}

std::vector<AlignedChar> AlignCopy(std::u32string_view sentText, std::u32string_view copiedText) {
    const std::u32string sent = NormalizeCopy(sentText);
    std::u32string copied = NormalizeCopy(copiedText);
    // A pasted book must not make the table quadratic in it: beyond twice the sent text and a
    // little more, nothing can be paired any more anyway.
    const std::size_t alignedLimit = 2 * sent.size() + 64;
    std::u32string rest;
    if (copied.size() > alignedLimit) {
        rest = copied.substr(alignedLimit);
        copied.resize(alignedLimit);
    }

    const std::size_t n = sent.size();
    const std::size_t m = copied.size();
    constexpr int kNever = 1 << 29;
    // cost[i][j]: fewest edits from sent[0, i) to copied[0, j), at most i + j. Kept in 16 bits:
    // a round of the most groups against the longest copy aligned is 3 000 × 6 064 cells.
    std::vector<std::uint16_t> cost((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> int { return cost[i * (m + 1) + j]; };
    auto set = [&](std::size_t i, std::size_t j, int value) {
        cost[i * (m + 1) + j] = static_cast<std::uint16_t>(std::min(value, 0xFFFF));
    };
    auto pairCost = [&](std::size_t i, std::size_t j) {
        const char32_t s = sent[i - 1];
        const char32_t c = copied[j - 1];
        if (s == c) return 0;
        return (s == U' ') != (c == U' ') ? kNever : 1;
    };
    for (std::size_t i = 0; i <= n; ++i) set(i, 0, static_cast<int>(i));
    for (std::size_t j = 0; j <= m; ++j) set(0, j, static_cast<int>(j));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            set(i, j,
                std::min({at(i - 1, j - 1) + pairCost(i, j), at(i - 1, j) + 1, at(i, j - 1) + 1}));
        }
    }

    std::vector<AlignedChar> columns;
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + pairCost(i, j)) {
            const char32_t s = sent[i - 1];
            const char32_t c = copied[j - 1];
            columns.push_back({s == c ? CopyMark::Match : CopyMark::Substitution, s, c});
            --i;
            --j;
        } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
            // Walking backwards: an insertion taken here stands after an omission next to it.
            columns.push_back({CopyMark::Insertion, 0, copied[j - 1]});
            --j;
        } else {
            columns.push_back({CopyMark::Omission, sent[i - 1], 0});
            --i;
        }
    }
    std::reverse(columns.begin(), columns.end());
    for (const char32_t c : rest) columns.push_back({CopyMark::Insertion, 0, c});
    return columns;
}

}  // namespace keylark
