// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Writes the results file of a few rounds whose cells a spreadsheet could misread (a copy that
// begins like a formula, Chinese source names, a line break in a copy, full-width forms), as the
// window saves it, to the file given; prints each round's copy, one JSON string a line, for the
// reader that checks the file (results_csv_readback.py).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "training/copy_alignment.h"
#include "training/copy_score.h"
#include "training/round_results_csv.h"

using namespace keylark;

namespace {

std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: results_csv_sample FILE\n";
        return 2;
    }
    const std::u32string copies[] = {
        U"=1+2",   U"+kmkm",         U"-kmkm",      U"@SUM(A1)",
        U"\tkmkm", U"km,\"mk\"\nkm", U"ＫＭ。，？", U"kmkm",
    };
    std::vector<RoundResult> rounds;
    for (const std::u32string& copy : copies) {
        RoundResult r;
        r.number = static_cast<int>(rounds.size()) + 1;
        r.source = rounds.size() % 2 ? "随机组合" : "Koch 第 13 课";
        r.speed = "20";
        r.spacing = "10";
        r.speeds = {24.0, 16.93};
        r.keyedUs = 61'234'567;
        r.sent = U"=km.m kmkm ";
        r.copied = copy;
        r.score = ScoreCopy(AlignCopy(r.sent, copy));
        rounds.push_back(r);
        std::cout << Json(ToUtf8(copy)) << '\n';
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << ResultsCsv(rounds);
    return file.good() ? 0 : 1;
}
