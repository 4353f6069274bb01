// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/adaptive_speed.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace keylark {

// Clamps before and after the step: with bounds 10 to 40 and step 1, a miss at 50 gives 38, not
// 40.
double NextItemSpeed(double current, bool right, SpeedBounds b) {
    // std::clamp requires a low bound no greater than the high one.
    if (b.lowest > b.highest) std::swap(b.lowest, b.highest);
    const double step = std::abs(b.step);
    const double from = std::clamp(current, b.lowest, b.highest);
    return std::clamp(right ? from + step : from - 2 * step, b.lowest, b.highest);
}

}  // namespace keylark
