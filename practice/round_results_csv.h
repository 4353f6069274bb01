// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: the rounds of this run as a CSV file (RFC 4180: a header line, fields quoted
// where they hold a comma, a quote or a line break, lines ending in CR LF). Plain C++; the window
// writes it only to a file the user chose.

#include <string>
#include <vector>

#include "practice/copy_score.h"

namespace keylark {

struct RoundResult {
    int number = 0;      // 1, 2, ... in this run
    std::string source;  // UTF-8, as the window names it ("Koch 第 3 课", "a - z", ...)
    std::string speed;   // the speed and spacing fields as they were at the start [wpm]
    std::string spacing;
    std::u32string sent;    // what was keyed (a stopped round: what had been keyed)
    std::u32string copied;  // what the learner typed
    CopyScore score;
};

std::string ResultsCsv(const std::vector<RoundResult>& results);

// One cell as the program's CSV files write it: quoted where it holds a comma, a quote or a line
// break. Every CSV file of the program writes its cells through this.
std::string CsvCell(const std::string& text);

}  // namespace keylark
