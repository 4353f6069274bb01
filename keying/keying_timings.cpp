// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/keying_timings.h"

#include "keying/keylark_error.h"

namespace keylark {
namespace {

void CheckDivisor(std::int32_t wpm, const UiText& negativeMessage) {
    if (wpm == 0) throw KeylarkError("Division by zero");
    if (wpm < 0) throw KeylarkError(negativeMessage);
}

}  // namespace

void ComputeKeyingTimings(bool soundCard, bool speaker, std::int32_t speed, std::int32_t spacing,
                          KeyingTimings& timings) {
    if (soundCard) {
        // The speed first: a speed of 0 is a division by zero whatever the spacing, and a
        // negative speed (which the speed field also copies into the spacing) is the speed's
        // fault.
        CheckDivisor(speed, Tr("KeyingTimings", "速度不能为负数"));
        CheckDivisor(spacing, Tr("KeyingTimings", "间隔时间不能为负数"));
        timings.WordGapMs = 4000 / spacing;
        timings.CharGapMs = 3000 / spacing;
        timings.DashMs = 3000 / speed;
        timings.DotMs = 1000 / speed;
        timings.ElementGapMs = 1000 / speed;
    }
    if (speaker) {
        CheckDivisor(speed, Tr("KeyingTimings", "速度不能为负数"));
        timings.WordGapMs = 4800 / speed;
        timings.CharGapMs = 3600 / speed;
        timings.DashMs = 3600 / speed;
        timings.DotMs = 1200 / speed;
        timings.ElementGapMs = 1200 / speed;
    }
}

}  // namespace keylark
