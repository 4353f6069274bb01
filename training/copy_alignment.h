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
// `copied` is the character as it is compared (folded and lowercased), `typed` the same
// character as the learner typed it (0 where `copied` is 0).
struct AlignedChar {
    CopyMark mark;
    char32_t sent;
    char32_t copied;
    char32_t typed = 0;
    bool operator==(const AlignedChar&) const = default;
};

// A character of the copy as it is compared: the full-width forms of an input method
// (U+FF01..U+FF5E, the ideographic full stop U+3002) are their ASCII characters; capitals are
// small letters.
char32_t FoldCopyCharacter(char32_t c);

// The copy as it is compared: every character folded, every run of blanks, tabs, line breaks and
// ideographic spaces one blank, none at either end.
std::u32string NormalizeCopy(std::u32string_view text);

// The alignment of the fewest edits (each substitution, omission and insertion counts one)
// that turns the sent text into the copy, both normalised first. A blank is never substituted
// for a character or the other way round: a word boundary that was lost is an omitted blank.
// Where several alignments are as short, the one whose omissions and insertions come in the
// fewest runs, and whose runs least often begin or end inside a group, is taken: a group that
// was missed is shown missed, not as errors spread over the groups beside it. Where that still
// leaves a choice, characters are paired before they are called omitted or inserted, and an
// insertion stands after an omission next to it. A copy far longer than the sent text is aligned
// over its first part; the rest is inserted.
std::vector<AlignedChar> AlignCopy(std::u32string_view sent, std::u32string_view copied);

}  // namespace keylark
