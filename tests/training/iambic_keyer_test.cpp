// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The keyer on a virtual clock: paddle and key events at chosen times, the key line it keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "training/iambic_keyer.h"

namespace keylark {
namespace {

// Short names that keep the tables below to a line or two a case. A paddle asks for elements whose
// lengths the keyer sets; the straight key sets the line itself, so its mark lasts until it is let
// go.
constexpr auto Dot = KeyInput::DotPaddle;
constexpr auto Dash = KeyInput::DashPaddle;
constexpr auto Key = KeyInput::Straight;

// One change of a paddle or key. A list must be in order of time, because Keyed hands the times to
// the keyer as they come; events of equal time are applied in list order. A second down with no up
// between stands for auto-repeat.
struct Event {
    int ms;
    KeyInput input;
    bool down;
};

// Drives the keyer as the window does: it runs at each time it asks for, and at each event.
std::vector<KeyEdge> Keyed(IambicKeyer& keyer, const std::vector<Event>& events, int untilMs) {
    std::vector<KeyEdge> edges;
    const auto runUntil = [&](std::int64_t us) {
        // A negative time means that nothing is due. AdvanceTo has to move the due time on, or
        // this loop would not end. What is due exactly at `us` still runs here, so a dot that ends
        // at 60 ms is over before an event at 60 ms is applied.
        for (std::int64_t due = keyer.NextDueUs(); due >= 0 && due <= us; due = keyer.NextDueUs()) {
            keyer.AdvanceTo(due);
        }
        // Brings the keyer from the last due time up to `us` itself, before the caller changes an
        // input.
        keyer.AdvanceTo(us);
    };
    for (const Event& e : events) {
        runUntil(std::int64_t{e.ms} * 1000);
        if (e.down) {
            keyer.Press(e.input, std::int64_t{e.ms} * 1000);
        } else {
            keyer.Release(e.input, std::int64_t{e.ms} * 1000);
        }
    }
    // Runs on past the last event, so that elements still owed after the release are keyed before
    // the edges are taken.
    runUntil(std::int64_t{untilMs} * 1000);
    return keyer.TakeEdges();
}

// The edges [ms], down and up by turns from a down.
std::vector<KeyEdge> Marks(std::vector<int> ms) {
    std::vector<KeyEdge> edges;
    // Even places are downs: {0, 60} becomes a down at 0 µs and an up at 60'000 µs.
    for (std::size_t i = 0; i < ms.size(); ++i) edges.push_back({ms[i] * 1000LL, i % 2 == 0});
    return edges;
}

TEST(IambicKeyer, KeysTheTableOfPaddleUse) {
    // 20 wpm: a dot 60 ms, a dash 180 ms, the space after an element 60 ms.
    const auto A = KeyerMode::IambicA;
    const auto B = KeyerMode::IambicB;
    // The squeeze with the dot first, traced: dot 0-60, dash 120-300, dot 360-420, dash 480-660.
    // Both paddles go up at 500, inside the last dash. Mode A stops at 660; mode B adds the
    // opposite element after the usual space, a dot at 720-780.
    const struct {
        const char* what;
        KeyerMode mode;
        std::vector<Event> events;
        std::vector<int> marks;
    } cases[] = {
        {"dot paddle held: dots, the last one begun keyed whole",
         B,
         {{0, Dot, true}, {250, Dot, false}},
         {0, 60, 120, 180, 240, 300}},
        {"dash paddle tapped: one whole dash", B, {{0, Dash, true}, {10, Dash, false}}, {0, 180}},
        {"released in the middle of a dash: the dash ends whole, nothing after",
         A,
         {{0, Dash, true}, {100, Dash, false}},
         {0, 180}},
        {"released in the middle of the second dot",
         A,
         {{0, Dot, true}, {130, Dot, false}},
         {0, 60, 120, 180}},
        {"squeeze, dot first, released in a dash: mode A ends with the dash",
         A,
         {{0, Dot, true}, {30, Dash, true}, {500, Dot, false}, {500, Dash, false}},
         {0, 60, 120, 300, 360, 420, 480, 660}},
        {"the same squeeze in mode B: one dot more",
         B,
         {{0, Dot, true}, {30, Dash, true}, {500, Dot, false}, {500, Dash, false}},
         {0, 60, 120, 300, 360, 420, 480, 660, 720, 780}},
        {"squeeze, dash first, released in a dot: mode A",
         A,
         {{0, Dash, true}, {50, Dot, true}, {250, Dash, false}, {250, Dot, false}},
         {0, 180, 240, 300}},
        {"the same in mode B: a dash more",
         B,
         {{0, Dash, true}, {50, Dot, true}, {250, Dash, false}, {250, Dot, false}},
         {0, 180, 240, 300, 360, 540}},
        {"dot memory: a dot tapped during a dash follows it",
         A,
         {{0, Dash, true}, {20, Dash, false}, {100, Dot, true}, {110, Dot, false}},
         {0, 180, 240, 300}},
        {"dash memory: a dash tapped during a dot follows it",
         A,
         {{0, Dot, true}, {10, Dot, false}, {30, Dash, true}, {40, Dash, false}},
         {0, 60, 120, 300}},
        {"memory in the space after an element",
         A,
         {{0, Dot, true}, {10, Dot, false}, {80, Dash, true}, {90, Dash, false}},
         {0, 60, 120, 300}},
        {"the same paddle tapped again during its dot: one more dot",
         A,
         {{0, Dot, true}, {10, Dot, false}, {30, Dot, true}, {40, Dot, false}},
         {0, 60, 120, 180}},
        {"a tap after the space is over starts afresh",
         A,
         {{0, Dot, true}, {10, Dot, false}, {200, Dash, true}, {210, Dash, false}},
         {0, 60, 200, 380}},
        {"a paddle's auto-repeat makes no element",
         A,
         {{0, Dot, true}, {30, Dot, true}, {60, Dot, true}, {90, Dot, true}, {100, Dot, false}},
         {0, 60}},
        {"straight key: the line follows the key",
         A,
         {{100, Key, true}, {250, Key, false}, {400, Key, true}, {430, Key, false}},
         {100, 250, 400, 430}},
        {"straight key's auto-repeat: one mark",
         A,
         {{100, Key, true}, {150, Key, true}, {200, Key, true}, {250, Key, false}},
         {100, 250}},
        {"straight key held across a dot: one mark",
         A,
         {{0, Dot, true}, {10, Dot, false}, {30, Key, true}, {200, Key, false}},
         {0, 200}},
    };
    for (const auto& c : cases) {
        // Mode, speed, dash ratio and weight; weight 50 leaves the dot and its space equal. A new
        // keyer for each case keeps one case's paddle memory out of the next.
        IambicKeyer keyer({c.mode, 20, 3, 50});
        // The longest case is over at 780 ms, so an element too many would show up as extra edges
        // before 2000.
        EXPECT_EQ(Keyed(keyer, c.events, 2000), Marks(c.marks)) << c.what;
        EXPECT_EQ(keyer.NextDueUs(), -1) << c.what;
        EXPECT_FALSE(keyer.KeyDown()) << c.what;
    }
}

// Weight moves only the up edge: at 60 the first dot lasts 72 ms, yet the second still starts at
// 120. A ratio of 3.5 makes the dash 3.5 × 60 = 210 ms. At 10 wpm a dot is 120 ms, and weight 40
// cuts it to 96. The limits of 60 wpm and ratio 5 give 5 × 20 = 100 ms.
TEST(IambicKeyer, WeightAndRatioKeepTheRhythm) {
    const struct {
        const char* what;
        KeyerSettings settings;
        std::vector<Event> events;
        std::vector<int> marks;
    } cases[] = {
        // Weight 60: each mark 12 ms longer, the space after it 12 ms shorter.
        {"weight 60, dots",
         {KeyerMode::IambicA, 20, 3, 60},
         {{0, Dot, true}, {130, Dot, false}},
         {0, 72, 120, 192}},
        {"ratio 3.5, a dash and a dot",
         {KeyerMode::IambicA, 20, 3.5, 50},
         {{0, Dash, true}, {20, Dash, false}, {30, Dot, true}, {40, Dot, false}},
         {0, 210, 270, 330}},
        {"10 wpm, weight 40",
         {KeyerMode::IambicA, 10, 3, 40},
         {{0, Dot, true}, {10, Dot, false}},
         {0, 96}},
        {"out of range: 200 wpm is 60, ratio 9 is 5",
         {KeyerMode::IambicA, 200, 9, 50},
         {{0, Dash, true}, {10, Dash, false}},
         {0, 100}},
    };
    for (const auto& c : cases) {
        IambicKeyer keyer(c.settings);
        EXPECT_EQ(Keyed(keyer, c.events, 2000), Marks(c.marks)) << c.what;
    }
}

TEST(IambicKeyer, LateRunsKeepTheElementsTimes) {
    // A window whose timer fires late: the edges stand where they belong, and the next element
    // begins where the last one's space ended, not where the keyer was run.
    IambicKeyer keyer({KeyerMode::IambicA, 20, 3, 50});
    keyer.Press(Dot, 0);
    // 15 ms after the dot should have ended; its up edge must still read 60.
    keyer.AdvanceTo(75'000);
    // The second dot was due at 120. Begun at the time of this call, it would read 137 and 197
    // instead.
    keyer.AdvanceTo(137'000);
    // Falls inside the second dot, 120-180. Were the paddle still down, the run to 400 ms would
    // key further dots.
    keyer.Release(Dot, 150'000);
    keyer.AdvanceTo(400'000);
    EXPECT_EQ(keyer.TakeEdges(), Marks({0, 60, 120, 180}));
}

}  // namespace
}  // namespace keylark
