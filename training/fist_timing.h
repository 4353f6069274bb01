// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The send practice's judgement of the learner's timing (the fist): the marks and spaces as the
// decoder read them, against the standard's lengths at the learner's own speed (a dash three
// dots, the gap inside a character one dot, between characters three, between words seven).
// Plain C++.

#include <vector>

#include "training/morse_decoder.h"

namespace keylark {

// Lengths of one kind, in units (the learner's dot length).
struct LengthFigure {
    int count = 0;
    double mean = 0;    // [units]; 0 when there are none
    double spread = 0;  // the standard deviation [units]
    double ideal = 0;   // [units]
    // How far the mean is off the ideal, in percent of the ideal (+ too long).
    double DeviationPercent() const { return count > 0 ? (mean / ideal - 1) * 100 : 0; }
};

struct FistTiming {
    // The unit of the sending: the marks' total length over the dots it stands for (a dot one,
    // a dash three) [µs], and the speed it makes by PARIS [wpm]. 0 without marks.
    double unitUs = 0;
    double wpm = 0;
    // The mean dash over the mean dot (3 by the standard); 0 without both.
    double dashDotRatio = 0;
    LengthFigure dots, dashes, elementGaps, characterGaps, wordGaps;
};

FistTiming JudgeTiming(const std::vector<DecodedMark>& marks);

}  // namespace keylark
