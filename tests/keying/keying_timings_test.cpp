// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/keying_timings.h"

#include <gtest/gtest.h>

#include <string>

#include "keying/keylark_error.h"

namespace keylark {
namespace {

// Checks how ComputeKeyingTimings fills a timing record from the device flags, speed and spacing,
// and how StepInterval derives the step timer's interval from it. Values are truncated whole
// numbers. The record is written only when a device is chosen and its settings are accepted;
// otherwise it keeps what it held.
TEST(KeyingTimings, WorkedValues) {
    struct Case {
        bool soundCard;
        std::int32_t speed, spacing;
        KeyingTimings expected;  // dot, dash, element gap, char gap, word gap
        std::int32_t interval;
    };
    // Each length is divided out separately: at speed 12 on the sound card the dash is 3000/12 =
    // 250, not three dots of 83. The speaker rows take their gaps from the speed, so spacings of
    // 999, 0 and -5 change nothing. The interval is half the character gap, truncated: 3 gives 1.
    const Case cases[] = {
        {true, 12, 12, {83, 250, 83, 250, 333}, 125},
        {false, 12, 12, {100, 300, 100, 300, 400}, 150},
        {false, 12, 999, {100, 300, 100, 300, 400}, 150},
        {false, 12, 0, {100, 300, 100, 300, 400}, 150},
        {false, 12, -5, {100, 300, 100, 300, 400}, 150},
        {true, 20, 5, {50, 150, 50, 600, 800}, 300},
        {true, 99, 999, {10, 30, 10, 3, 4}, 1},
        {true, 7, 7, {142, 428, 142, 428, 571}, 214},
        {true, 1, 1, {1000, 3000, 1000, 3000, 4000}, 1500},
        {false, 1, 1, {1200, 3600, 1200, 3600, 4800}, 1800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.soundCard ? "sound card " : "speaker ") + std::to_string(c.speed) + "/" +
                     std::to_string(c.spacing));
        KeyingTimings t;
        ComputeKeyingTimings(c.soundCard, !c.soundCard, c.speed, c.spacing, t);
        EXPECT_EQ(t, c.expected);
        EXPECT_EQ(StepInterval(t), c.interval);
    }
}

TEST(KeyingTimings, NeitherDeviceKeepsTheRecord) {
    // Five distinct values, none of which speed 12 would produce, so a write to any field shows.
    KeyingTimings t{1, 2, 3, 4, 5};
    ComputeKeyingTimings(false, false, 12, 12, t);
    EXPECT_EQ(t, (KeyingTimings{1, 2, 3, 4, 5}));
}

TEST(KeyingTimings, RefusedSettingsLeaveTheRecordAlone) {
    struct Case {
        bool soundCard;
        std::int32_t speed, spacing;
        const char* message;
    };
    // A zero spacing is refused here only for the sound card; the speaker accepts it above.
    const Case cases[] = {
        {true, 0, 12, "Division by zero"},
        {true, 12, 0, "Division by zero"},
        {false, 0, 12, "Division by zero"},
        {true, -12, 12, "速度不能为负数"},
        {false, -1, 12, "速度不能为负数"},
        {true, 12, -3, "间隔时间不能为负数"},
        // The speed is checked before the spacing.
        {true, 0, -5, "Division by zero"},
        {true, -5, -5, "速度不能为负数"},
        {true, -5, 0, "速度不能为负数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + "/" + std::to_string(c.spacing));
        KeyingTimings t{83, 250, 83, 250, 333};
        try {
            ComputeKeyingTimings(c.soundCard, !c.soundCard, c.speed, c.spacing, t);
            ADD_FAILURE() << "accepted";
        } catch (const KeylarkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Reached after the throw, this shows that no field was changed before the refusal.
        EXPECT_EQ(t, (KeyingTimings{83, 250, 83, 250, 333}));
    }
}

}  // namespace
}  // namespace keylark
