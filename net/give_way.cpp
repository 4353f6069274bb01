// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/give_way.h"

namespace keylark {

std::optional<std::int64_t> GiveWayWait(const GiveWayRule& rule, const ConnectionPace& pace,
                                        std::int64_t now) {
    if (pace.waitingSince == 0) return std::nullopt;
    constexpr std::int64_t kNsPerMs = 1000000;
    const std::int64_t after = std::int64_t{rule.afterMs} * kNsPerMs;
    const std::int64_t waited = now - pace.waitingSince;
    if (waited >= after) return waited;
    const std::int64_t age = now - pace.taken;
    if (age < after) return std::nullopt;
    // The bytes the rate asks for over its age.
    const auto owed = static_cast<double>(rule.bytesPerSecond) * static_cast<double>(age) / 1e9;
    if (static_cast<double>(pace.received) < owed) return waited;
    return std::nullopt;
}

}  // namespace keylark
