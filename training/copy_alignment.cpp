// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/copy_alignment.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "keying/text8.h"

namespace keylark {

namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
           c == U'\u00A0' || c == U'\u3000';
}

// The copy folded, with each compared character's typed form beside it.
struct Normalized {
    std::u32string text;
    std::u32string typed;
};

Normalized Normalize(std::u32string_view input) {
    Normalized out;
    bool blank = false;
    for (const char32_t c : input) {
        if (IsSpace(c)) {
            blank = !out.text.empty();
            continue;
        }
        if (blank) {
            out.text += U' ';
            out.typed += U' ';
        }
        blank = false;
        out.text += FoldCopyCharacter(c);
        out.typed += c;
    }
    return out;
}

// An alignment's cost, compared as a whole: the edits first; between alignments of as many edits,
// the runs of omissions and insertions and the ends of runs that fall inside a group. One edit
// outweighs every run and end an alignment of these lengths can have.
using Cost = std::int64_t;
constexpr Cost kEdit = Cost{1} << 32;
constexpr Cost kNever = std::numeric_limits<Cost>::max() / 4;

// Where the last column of an alignment of two prefixes came from.
enum State : std::uint8_t { kPair = 0, kInsert = 1, kOmit = 2 };

}  // namespace

char32_t FoldCopyCharacter(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == U'\u3002') c = U'.';
    return LowercaseText(std::u32string_view(&c, 1))[0];
}

std::u32string NormalizeCopy(std::u32string_view text) {
    return Normalize(text).text;
}

std::vector<AlignedChar> AlignCopy(std::u32string_view sentText, std::u32string_view copiedText) {
    const std::u32string sent = NormalizeCopy(sentText);
    Normalized copy = Normalize(copiedText);
    // A pasted book must not make the table quadratic in it: beyond twice the sent text and a
    // little more, nothing can be paired any more anyway.
    const std::size_t alignedLimit = 2 * sent.size() + 64;
    std::u32string rest;
    if (copy.text.size() > alignedLimit) {
        rest = copy.typed.substr(alignedLimit);
        copy.text.resize(alignedLimit);
        copy.typed.resize(alignedLimit);
    }
    const std::u32string& copied = copy.text;

    const std::size_t n = sent.size();
    const std::size_t m = copied.size();
    // A run of omissions or insertions that begins or ends at `k` of `text` cuts a group when
    // characters stand on both sides of k.
    auto cuts = [](const std::u32string& text, std::size_t k) -> Cost {
        return k > 0 && k < text.size() && text[k - 1] != U' ' && text[k] != U' ' ? 1 : 0;
    };
    auto pairCost = [&](std::size_t i, std::size_t j) -> Cost {
        const char32_t s = sent[i - 1];
        const char32_t c = copied[j - 1];
        if (s == c) return 0;
        return (s == U' ') != (c == U' ') ? kNever : kEdit;
    };
    // The costs of the present and the previous row, one for each state of the last column; and
    // for every cell and state the state of the column before it (two bits each, in one byte).
    struct Cell {
        Cost of[3];
    };
    std::vector<Cell> previous(m + 1), present(m + 1);
    std::vector<std::uint8_t> from((n + 1) * (m + 1));
    auto fromAt = [&](std::size_t i, std::size_t j, State s) {
        return static_cast<State>((from[i * (m + 1) + j] >> (2 * s)) & 3);
    };
    auto best = [](const Cost(&options)[3], State& chosen) {
        // Ties go to the first: a pair, then an insertion, then an omission.
        chosen = kPair;
        for (State s : {kInsert, kOmit}) {
            if (options[s] < options[chosen]) chosen = s;
        }
        return options[chosen];
    };
    // Closing a run of omissions before sent[i] or of insertions before copied[j].
    auto closed = [&](const Cell& cell, std::size_t i, std::size_t j) {
        Cell out = cell;
        if (out.of[kOmit] < kNever) out.of[kOmit] += cuts(sent, i);
        if (out.of[kInsert] < kNever) out.of[kInsert] += cuts(copied, j);
        return out;
    };
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            Cell& cell = present[j];
            std::uint8_t links = 0;
            if (i == 0 && j == 0) {
                cell = {{0, kNever, kNever}};
            } else {
                cell = {{kNever, kNever, kNever}};
                if (i > 0 && j > 0) {
                    // A pair closes whatever run came before it.
                    const Cell before = closed(previous[j - 1], i - 1, j - 1);
                    const Cost step = pairCost(i, j);
                    Cost options[3] = {kNever, kNever, kNever};
                    for (State s : {kPair, kInsert, kOmit}) {
                        if (before.of[s] < kNever && step < kNever)
                            options[s] = before.of[s] + step;
                    }
                    State chosen;
                    cell.of[kPair] = best(options, chosen);
                    links |= static_cast<std::uint8_t>(chosen << (2 * kPair));
                }
                if (j > 0) {
                    // An insertion goes on a run of insertions or opens one (closing a run of
                    // omissions before it).
                    const Cell& left = present[j - 1];
                    const Cost open = kEdit + 1 + cuts(copied, j - 1);
                    Cost options[3] = {kNever, kNever, kNever};
                    if (left.of[kPair] < kNever) options[kPair] = left.of[kPair] + open;
                    if (left.of[kInsert] < kNever) options[kInsert] = left.of[kInsert] + kEdit;
                    if (left.of[kOmit] < kNever) {
                        options[kOmit] = left.of[kOmit] + cuts(sent, i) + open;
                    }
                    State chosen;
                    cell.of[kInsert] = best(options, chosen);
                    links |= static_cast<std::uint8_t>(chosen << (2 * kInsert));
                }
                if (i > 0) {
                    const Cell& above = previous[j];
                    const Cost open = kEdit + 1 + cuts(sent, i - 1);
                    Cost options[3] = {kNever, kNever, kNever};
                    if (above.of[kPair] < kNever) options[kPair] = above.of[kPair] + open;
                    if (above.of[kInsert] < kNever) {
                        options[kInsert] = above.of[kInsert] + cuts(copied, j) + open;
                    }
                    if (above.of[kOmit] < kNever) options[kOmit] = above.of[kOmit] + kEdit;
                    State chosen;
                    cell.of[kOmit] = best(options, chosen);
                    links |= static_cast<std::uint8_t>(chosen << (2 * kOmit));
                }
            }
            from[i * (m + 1) + j] = links;
        }
        std::swap(previous, present);
    }

    // `previous` holds the last row. The runs that reach the ends cut nothing there.
    State state;
    best(closed(previous[m], n, m).of, state);
    std::vector<AlignedChar> columns;
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        const State before = fromAt(i, j, state);
        switch (state) {
            case kPair: {
                const char32_t s = sent[i - 1];
                const char32_t c = copied[j - 1];
                columns.push_back(
                    {s == c ? CopyMark::Match : CopyMark::Substitution, s, c, copy.typed[j - 1]});
                --i;
                --j;
                break;
            }
            case kInsert:
                columns.push_back({CopyMark::Insertion, 0, copied[j - 1], copy.typed[j - 1]});
                --j;
                break;
            case kOmit:
                columns.push_back({CopyMark::Omission, sent[i - 1], 0, 0});
                --i;
                break;
        }
        state = before;
    }
    std::reverse(columns.begin(), columns.end());
    for (const char32_t c : rest)
        columns.push_back({CopyMark::Insertion, 0, FoldCopyCharacter(c), c});
    return columns;
}

}  // namespace keylark
