// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>

namespace keylark {

// The five durations that shape the code [ms].
struct KeyingTimings {
    std::int32_t DotMs = 0;
    std::int32_t DashMs = 0;
    std::int32_t ElementGapMs = 0;
    std::int32_t CharGapMs = 0;
    std::int32_t WordGapMs = 0;

    friend bool operator==(const KeyingTimings&, const KeyingTimings&) = default;
};

// Recomputes `timings` for the selected device from speed [wpm] and spacing [wpm]. The sound
// card follows the spacing for the two pauses; the speaker follows the speed alone. With neither
// device selected the record keeps its values. Throws KeylarkError "Division by zero" for a
// speed of 0 (or a spacing of 0 on the sound card), and refuses a negative speed or a negative
// spacing that would be used, before anything is changed.
void ComputeKeyingTimings(bool soundCard, bool speaker, std::int32_t speed, std::int32_t spacing,
                          KeyingTimings& timings);

// The step timer's interval [ms] for a set of timings.
inline std::int32_t StepInterval(const KeyingTimings& t) {
    return t.CharGapMs / 2;
}

}  // namespace keylark
