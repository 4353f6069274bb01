// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Tones found in a recording of the window's sound.

#include <cstdint>
#include <string>
#include <vector>

namespace keylark::testing {

// A tone in the recording: where it starts and how long it lasts [ms].
struct Mark {
    double startMs;
    double lengthMs;
};

// Finds the tones in 16-bit frames: runs above a level well over the silence, with the dips of
// the waveform itself (a few samples per cycle) bridged.
std::vector<Mark> FindMarks(const std::vector<std::int16_t>& frames, int rate);

// The elements as dots and dashes, with a blank between characters (a silence longer than two
// dots).
std::string Elements(const std::vector<Mark>& marks, double dotMs);

}  // namespace keylark::testing
