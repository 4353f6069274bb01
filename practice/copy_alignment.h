// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: what was keyed against what the learner copied, character by character.
// Plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keylark {

enum class CopyMark {
    Match,         // copied as sent
    Substitution,  // copied as another character
    Omission,      // sent, not copied
    Insertion,     // copied, never sent
};

// One column of the alignment; `sent` is 0 for an insertion, `copied` 0 for an omission.
struct AlignedChar {
    CopyMark mark;
    char32_t sent;
    char32_t copied;
    bool operator==(const AlignedChar&) const = default;
};

// The copy as it is compared: lowercase, every run of blanks, tabs and line breaks one blank,
// none at either end.
std::u32string NormalizeCopy(std::u32string_view text);

// The alignment of the fewest edits (each substitution, omission and insertion counts one)
// that turns the sent text into the copy, both normalised first. A blank is never substituted
// for a character or the other way round: a word boundary that was lost is an omitted blank.
// Where several alignments are as short, characters are paired before they are called omitted
// or inserted. A copy far longer than the sent text is aligned over its first part; the rest is
// inserted.
std::vector<AlignedChar> AlignCopy(std::u32string_view sent, std::u32string_view copied);

}  // namespace keylark
