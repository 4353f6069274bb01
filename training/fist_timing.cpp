// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/fist_timing.h"

#include <cmath>

namespace keylark {
namespace {

// Works out how evenly a keyed message was sent. JudgeTiming sorts the lengths of marks and gaps
// by kind in one pass and derives the sender's own unit from the marks alone. Only then can Figure
// turn each list into a mean and spread in that unit, so the unit has to be set before the first
// call.
LengthFigure Figure(const std::vector<double>& lengthsUs, double unitUs, double ideal) {
    LengthFigure f;
    f.ideal = ideal;
    f.count = static_cast<int>(lengthsUs.size());
    // Without lengths or a unit the mean and spread stay 0, while the count and ideal are still
    // filled in.
    if (f.count == 0 || unitUs <= 0) return f;
    double sum = 0;
    for (double l : lengthsUs) sum += l / unitUs;
    f.mean = sum / f.count;
    double squares = 0;
    for (double l : lengthsUs) squares += (l / unitUs - f.mean) * (l / unitUs - f.mean);
    // The spread divides by the count itself, not one less, so a single length gives 0.
    f.spread = std::sqrt(squares / f.count);
    return f;
}

}  // namespace

FistTiming JudgeTiming(const std::vector<DecodedMark>& marks) {
    std::vector<double> dots, dashes, elementGaps, characterGaps, wordGaps;
    double total = 0;
    double units = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const DecodedMark& m = marks[i];
        const auto length = static_cast<double>(m.upUs - m.downUs);
        (m.dash ? dashes : dots).push_back(length);
        total += length;
        units += m.dash ? 3 : 1;
        // The first mark has no mark before it to measure a gap from.
        if (i == 0) continue;
        const auto gap = static_cast<double>(m.downUs - marks[i - 1].upUs);
        switch (m.gapBefore) {
            case GapKind::Element:
                elementGaps.push_back(gap);
                break;
            case GapKind::Character:
                characterGaps.push_back(gap);
                break;
            case GapKind::Word:
                wordGaps.push_back(gap);
                break;
            case GapKind::None:
                break;
        }
    }
    FistTiming t;
    if (units > 0) {
        // A dot of 50 ms and a dash of 190 ms make 240000 µs over 4 units: 60000 µs a unit and 20
        // wpm.
        t.unitUs = total / units;
        t.wpm = 1'200'000.0 / t.unitUs;
    }
    t.dots = Figure(dots, t.unitUs, 1);
    t.dashes = Figure(dashes, t.unitUs, 3);
    t.elementGaps = Figure(elementGaps, t.unitUs, 1);
    t.characterGaps = Figure(characterGaps, t.unitUs, 3);
    t.wordGaps = Figure(wordGaps, t.unitUs, 7);
    if (t.dots.count > 0 && t.dashes.count > 0) t.dashDotRatio = t.dashes.mean / t.dots.mean;
    return t;
}

}  // namespace keylark
