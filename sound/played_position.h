// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Where a sound server has played a stream up to, from the server's own timing report.
#pragma once

#include <algorithm>
#include <cstdint>

namespace keylark {

// Frames of the stream played since it was opened: what the server has read from it
// (`readIndexBytes`, 16-bit mono frames) less what still waits in the device to be heard
// (`deviceLatencyUs`), and never less than an earlier report said (`earlier`, -1 before the first).
inline std::int64_t PlayedFromTiming(std::int64_t readIndexBytes, std::uint64_t deviceLatencyUs,
                                     std::int64_t rate, std::int64_t earlier) {
    const auto waiting = static_cast<std::int64_t>(deviceLatencyUs) * rate / 1'000'000;
    return std::max<std::int64_t>(readIndexBytes / 2 - waiting, earlier);
}

}  // namespace keylark
