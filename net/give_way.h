// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// When a connection gives way to a new peer. While every worker of the receiver is busy, a new
// peer takes the worker of a connection that is slow to send: its reader waits for bytes just
// now, and it has waited for them at least `afterMs` on end, or it is at least `afterMs` old and
// has sent fewer bytes than `bytesPerSecond` for each second of its age. Of those, the one that
// has waited longest gives way. A connection whose bytes keep coming, and one whose bytes the
// program has not yet taken in (its reader is busy handing lines over), never gives way.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace keylark {

struct GiveWayRule {
    int afterMs = 1000;                // [ms]
    std::size_t bytesPerSecond = 512;  // the lowest rate that keeps a worker [bytes/s]
};

// What the receiver knows of a connection [ns on the steady clock, bytes].
struct ConnectionPace {
    std::int64_t taken = 0;         // when its worker took it
    std::int64_t waitingSince = 0;  // since when its reader waits for bytes; 0 while it does not
    std::size_t received = 0;       // the bytes it has sent so far
};

// How long the connection has waited for its next byte, when it would give way at `now`;
// nothing when it keeps its worker [ns].
std::optional<std::int64_t> GiveWayWait(const GiveWayRule& rule, const ConnectionPace& pace,
                                        std::int64_t now);

}  // namespace keylark
