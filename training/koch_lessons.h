// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: what a round keys. The lessons of the Koch method, the characters of the other
// sources, and the groups of a round. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>

#include "practice/group_generators.h"

namespace keylark {

// The order in which the Koch method adds characters, as the keyer reads them (lowercase).
inline constexpr std::u32string_view kKochOrder = U"kmuresnaptlwi.jz=foy,vg5/q92h38b?47c1d60x";
// Lesson N keys the first N + 1 characters of the order: lessons 1 .. kKochLessons.
inline constexpr int kKochLessons = static_cast<int>(kKochOrder.size()) - 1;
// Every group of a round has this many characters and is followed by one blank.
inline constexpr int kCopyGroupLength = 5;
// The most groups a round keys (5 minutes at 100 wpm: a round is given this many and ends when
// its minutes of sound have been keyed), which keeps its scoring quick.
inline constexpr int kMostCopyGroups = 500;

// The characters of Koch lesson `lesson` (clamped to 1 .. kKochLessons).
std::u32string KochCharacters(int lesson);

// Where a round's characters come from: a Koch lesson, the main window's fill set, or the
// characters of the main window's generators ("a - z", "1 - 9", "a - z 和 1-9", "随机组合").
enum class RoundSource { Koch, FillSet, Letters, Digits, LettersAndDigits, Mix };

// The characters a round of `source` draws from, each once, in their first order, lowercased,
// and only those the code table keys (a blank, a line break or a character outside the table
// would end or restart the round's keying). Throws KeylarkError when none is left (an empty or
// unkeyable fill set).
std::u32string RoundCharacters(RoundSource source, int lesson, std::u32string_view fillSet);

// `groups` groups of kCopyGroupLength characters drawn uniformly from `characters`, each group
// followed by one blank.
std::u32string MakeCopyGroups(std::u32string_view characters, int groups, RandomSource& random);

}  // namespace keylark
