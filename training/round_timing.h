// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: how long a round took on the sound's time line, the speeds it was keyed at by
// the PARIS standard, and how long the window waits for the copy after the last character.
// Plain C++.
//
// The PARIS standard counts a dot 1 unit, a dash 3, the gap inside a character 1, the gap
// between characters 3 and a word space 7; a word is 50 units ("PARIS" and its space), so at
// N words per minute a unit lasts 1200 / N ms. The program keys each character as the silence
// before it and its elements, and a blank as a silence of its own: a character stands for 3 units
// and its elements, a blank for the 4 units a word space adds to the gap before the next one.

#include <cstdint>
#include <string_view>

namespace keylark {

// What the time line says of a keyed text: from the beginning of the silence before its first
// character to the end of the sound of its last one, and the part of that which the elements of
// its characters took (tones and the gaps between them) [µs].
struct KeyedTiming {
    std::int64_t keyedUs = 0;
    std::int64_t elementUs = 0;
    bool operator==(const KeyedTiming&) const = default;
};

// The speeds of a keyed text by the PARIS standard [wpm]: the character speed from its elements'
// time, the overall speed from its whole time. 0 where the text or its time is empty.
struct ParisSpeeds {
    double character = 0;
    double overall = 0;
};

ParisSpeeds SpeedsAsKeyed(std::u32string_view text, const KeyedTiming& timing);

// How long a copy is waited for after the last character of a round is heard [ms]: long enough
// for a copier two groups behind to write them at the pace the round was keyed, and 2 s for the
// last character; at least 3 s and at most 2 min.
std::int64_t CopyGraceMs(std::u32string_view text, const KeyedTiming& timing);

}  // namespace keylark
