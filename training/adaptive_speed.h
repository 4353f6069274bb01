// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The speed of a round of whole items (words, callsigns, exchanges) follows the score: each item
// copied right keys the next one `step` wpm faster, each miss keys it 2 × `step` slower, always
// within the learner's bounds. A miss weighs twice a right copy, so the speed settles where about
// two items in three are copied right. Plain C++.

namespace keylark {

struct SpeedBounds {
    double lowest = 10;   // [wpm]
    double highest = 40;  // [wpm]
    double step = 1;      // [wpm], > 0
};

// The speed of the next item after one keyed at `current` that was copied right or missed.
// A `current` outside the bounds is brought into them first; bounds given the wrong way round
// are swapped.
double NextItemSpeed(double current, bool right, SpeedBounds bounds);

}  // namespace keylark
