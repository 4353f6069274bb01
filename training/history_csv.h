// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The whole history as one CSV file (UTF-8 with a byte-order mark, as the results file): a line a
// round, with its per-character results, its confusions and its items, and after them the round's
// kind ("copy" or "send") and a send round's figures of the fist (its sent and copied cells are
// the target and what was decoded); cells written as every CSV file of the program writes them
// (training/round_results_csv.h). Plain C++.

#include <cstdint>
#include <string>
#include <vector>

#include "training/history_round.h"

namespace keylark {

std::string HistoryCsv(const std::vector<HistoryRound>& rounds);

// A number as the program's CSV files write it: `places` decimals and a full stop whatever the
// locale ("12.5").
std::string CsvDecimal(double value, int places);
// A time as the program's CSV files write it: "2027-01-02T10:30:00Z" (UTC).
std::string UtcTime(std::int64_t ms);

}  // namespace keylark
