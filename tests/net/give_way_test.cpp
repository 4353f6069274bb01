// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Which connection gives way to a new peer, on given times: the rule alone, no sockets.

#include <gtest/gtest.h>

#include <optional>

#include "net/give_way.h"

using namespace keylark;

namespace {

constexpr std::int64_t kMs = 1000000;  // [ns]

}  // namespace

TEST(GiveWay, SlowConnectionsGiveWayThoseWhoseBytesKeepComingDoNot) {
    const GiveWayRule rule;  // a second, 512 bytes a second
    const std::int64_t now = 100000 * kMs;
    struct Case {
        const char* name;
        std::int64_t age;     // [ms]
        std::int64_t waited;  // [ms]; -1: the reader is not waiting
        std::size_t received;
        std::optional<std::int64_t> gives;  // the wait it gives way with [ms]
    };
    const Case cases[] = {
        {"one byte every 20 s: waited a second", 40000, 1000, 2, 1000},
        {"waited just under a second, fast before", 40000, 999, 1 << 20, std::nullopt},
        {"a byte every 100 ms: under the rate", 5000, 100, 50, 100},
        {"at the rate", 5000, 100, 2560, std::nullopt},
        {"just under the rate", 5000, 100, 2559, 100},
        {"young and silent", 999, 999, 0, std::nullopt},
        {"a second old and silent", 1000, 1000, 0, 1000},
        {"slow, but its reader is busy with its lines", 40000, -1, 2, std::nullopt},
        {"a slow network: 2 KiB a second, a stall of half a second", 60000, 500, 120 << 10,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionPace pace{now - c.age * kMs, c.waited < 0 ? 0 : now - c.waited * kMs,
                                  c.received};
        const std::optional<std::int64_t> wait = GiveWayWait(rule, pace, now);
        ASSERT_EQ(wait.has_value(), c.gives.has_value());
        if (wait) {
            EXPECT_EQ(*wait, *c.gives * kMs);
        }
    }
}
