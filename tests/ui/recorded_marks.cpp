// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/ui/recorded_marks.h"

#include <cstdlib>

namespace keylark::testing {

// Turns recorded samples into timed marks, and marks into dots and dashes. FindMarks scans once,
// opening a mark at the first loud frame; Elements needs the marks in that time order, because it
// measures silence from the previous mark's end.
std::vector<Mark> FindMarks(const std::vector<std::int16_t>& frames, int rate) {
    const int level = 800;
    const std::size_t bridge = static_cast<std::size_t>(rate) * 3 / 1000;  // 3 ms
    std::vector<Mark> marks;
    std::size_t i = 0;
    while (i < frames.size()) {
        if (std::abs(frames[i]) < level) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t last = i;
        // At 48000 frames per second, up to 144 quiet frames stay inside a tone.
        while (i < frames.size() && i - last <= bridge) {
            if (std::abs(frames[i]) >= level) last = i;
            ++i;
        }
        // Ends at the last loud frame, leaving out the quiet ones scanned after it.
        marks.push_back({start * 1000.0 / rate, (last + 1 - start) * 1000.0 / rate});
    }
    return marks;
}

std::string Elements(const std::vector<Mark>& marks, double dotMs) {
    std::string out;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        if (k > 0) {
            const double silence =
                marks[k].startMs - (marks[k - 1].startMs + marks[k - 1].lengthMs);
            if (silence > 2 * dotMs) out += ' ';
        }
        // With 48 ms dots the limit is 96 ms, so a 144 ms mark is a dash.
        out += marks[k].lengthMs < 2 * dotMs ? '.' : '-';
    }
    return out;
}

}  // namespace keylark::testing
