// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The played position a lost server is given back from: what the server read of the stream less
// what its device still held, never going back.

#include "sound/played_position.h"

#include <gtest/gtest.h>

namespace keylark {
namespace {

TEST(PlayedPosition, WhatTheServerReadLessWhatItsDeviceStillHeldNeverGoingBack) {
    struct Case {
        const char* what;
        std::int64_t readBytes;
        std::uint64_t latencyUs;
        std::int64_t rate;
        std::int64_t earlier;
        std::int64_t played;
    };
    const Case cases[] = {
        {"no latency: every frame read is heard", 96'000, 0, 48'000, -1, 48'000},
        {"30 ms in the device at 48 kHz", 96'000, 30'000, 48'000, -1, 46'560},
        {"the same latency at 22 050 Hz", 44'100, 30'000, 22'050, -1, 21'389},
        {"a report older than the last is not a step back", 96'000, 30'000, 48'000, 47'000, 47'000},
        {"a later report moves it on", 192'000, 30'000, 48'000, 47'000, 94'560},
        {"nothing heard yet keeps the earlier answer", 1'000, 50'000, 48'000, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayedFromTiming(c.readBytes, c.latencyUs, c.rate, c.earlier), c.played)
            << c.what;
    }
}

}  // namespace
}  // namespace keylark
