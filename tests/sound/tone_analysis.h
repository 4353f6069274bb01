// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Finding the tones in recorded audio: marks and spaces measured on the samples.

#include <cstdint>
#include <span>
#include <vector>

namespace keylark::testing {

struct FoundTone {
    std::int64_t start = 0;  // first frame of the tone
    std::int64_t end = 0;    // one past its last frame
    double frequencyHz = 0;  // from the zero crossings about the tone's mean
    double peak = 0;         // largest |sample − mean|
    double mean = 0;
    std::int64_t Length() const { return end - start; }
};

// The runs of samples whose distance from `rest` exceeds `threshold`, joined across gaps shorter
// than `joinFrames` (the dips of the waveform at its zero crossings).
std::vector<FoundTone> FindTones(std::span<const std::int16_t> frames, std::int32_t rate,
                                 double threshold, std::int64_t joinFrames, double rest = 0);

}  // namespace keylark::testing
