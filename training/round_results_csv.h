// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: the rounds of this run as a CSV file (RFC 4180: a header line, fields quoted
// where they hold a comma, a quote or a line break, lines ending in CR LF), in UTF-8 with a
// byte-order mark, so that a spreadsheet on a system whose own code page is another (GBK, say)
// reads it as UTF-8; no cell is read as a formula. Plain C++; the window writes it only to a
// file the user chose.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "training/copy_score.h"
#include "training/round_timing.h"

namespace keylark {

struct RoundResult {
    int number = 0;      // 1, 2, ... in this run
    std::string source;  // UTF-8, as the window names it ("Koch 第 3 课", "a - z", ...)
    std::string speed;   // the speed and spacing fields as they were at the start [wpm]
    std::string spacing;
    ParisSpeeds speeds;        // as keyed, from the time line
    std::int64_t keyedUs = 0;  // the time it was keyed on the time line
    std::u32string sent;       // what was keyed (a stopped round: what had been keyed)
    std::u32string copied;     // what the learner typed
    CopyScore score;
};

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string ResultsCsv(const std::vector<RoundResult>& results);

// One cell as the program's CSV files write it: never read as a formula, quoted where it holds a
// comma, a quote or a line break. Every CSV file of the program writes its cells through this.
std::string CsvCell(const std::string& text);

// One row of such cells, separated by commas and ended by CR LF.
std::string CsvRow(std::span<const std::string> cells);

}  // namespace keylark
