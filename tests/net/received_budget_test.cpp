// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The bound over what all connections together put into the received text, on its own.

#include <gtest/gtest.h>

#include <optional>

#include "net/received_budget.h"

using namespace keylark;

TEST(ReceivedBudget, WhatTheTextHoldsAndWhatIsOnItsWayShareTheRoom) {
    ReceivedBudget budget(1000, 10);
    EXPECT_EQ(budget.Take(600), 600u);
    EXPECT_EQ(budget.Take(600), 400u);  // two readers hold it all
    EXPECT_EQ(budget.Take(1), 0u);
    budget.GiveBack(100);  // received less than it took
    EXPECT_EQ(budget.Take(511), 100u);

    // Lines go into the text: their bytes move from the readers to the text, whose own length
    // counts from then on.
    budget.Added(500, 3, 520);
    EXPECT_EQ(budget.Take(511), 0u);  // 520 in the text, 500 still with the readers
    EXPECT_EQ(budget.LinesRoom(), 7u);

    // A new message empties the text; what the readers hold stays taken.
    budget.Emptied();
    EXPECT_EQ(budget.LinesRoom(), 10u);
    EXPECT_EQ(budget.Take(1000), 500u);
    budget.GiveBack(1000);
    EXPECT_EQ(budget.Take(1000), 1000u);
}

TEST(ReceivedBudget, ACutIsSaidOnceWhenNoConnectionIsLeft) {
    ReceivedBudget budget(1000, 10);
    budget.Begin();
    budget.Begin();
    budget.Added(0, 2, 42);
    EXPECT_EQ(budget.End(true), std::nullopt);  // the other connection goes on
    EXPECT_EQ(budget.End(false), std::optional<std::size_t>(42));

    budget.Begin();
    EXPECT_EQ(budget.End(false), std::nullopt);  // said already; nothing cut since

    // A cut whose text a new message has emptied is not said.
    budget.Begin();
    budget.Begin();
    EXPECT_EQ(budget.End(true), std::nullopt);
    budget.Emptied();
    EXPECT_EQ(budget.End(false), std::nullopt);
}
