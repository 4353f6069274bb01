// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/tone_analysis.h"

#include <algorithm>
#include <cmath>

namespace keylark::testing {

// Scans once from left to right. A sample exactly at the threshold from the rest level is still
// quiet; a tone begins with the first one beyond it.
std::vector<FoundTone> FindTones(std::span<const std::int16_t> frames, std::int32_t rate,
                                 double threshold, std::int64_t joinFrames, double rest) {
    std::vector<FoundTone> tones;
    const auto n = static_cast<std::int64_t>(frames.size());
    std::int64_t i = 0;
    while (i < n) {
        if (std::abs(frames[i] - rest) <= threshold) {
            ++i;
            continue;
        }
        FoundTone t;
        t.start = i;
        std::int64_t last = i;
        // Counts the quiet frames since the last loud one: with joinFrames 0 a single quiet frame
        // ends the tone, with 48 it takes 49.
        for (std::int64_t j = i + 1; j < n && j - last - 1 <= joinFrames; ++j) {
            if (std::abs(frames[j] - rest) > threshold) last = j;
        }
        t.end = last + 1;
        double sum = 0;
        for (std::int64_t j = t.start; j < t.end; ++j) sum += frames[j];
        t.mean = sum / static_cast<double>(t.Length());
        int crossings = 0;
        bool above = frames[t.start] > t.mean;
        for (std::int64_t j = t.start; j < t.end; ++j) {
            t.peak = std::max(t.peak, std::abs(frames[j] - t.mean));
            const bool now = frames[j] > t.mean;
            if (now != above) ++crossings;
            above = now;
        }
        // A period crosses the mean twice: 120 crossings in 4800 frames at 48 kHz give 600 Hz. A
        // constant level gives 0.
        t.frequencyHz = crossings / 2.0 * rate / static_cast<double>(t.Length());
        tones.push_back(t);
        i = t.end;
    }
    return tones;
}

}  // namespace keylark::testing
