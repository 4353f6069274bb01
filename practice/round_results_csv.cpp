// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/round_results_csv.h"

#include <cstdio>

#include "keying/text8.h"

namespace keylark {

// Turns scored copy rounds into CSV text held in one string. ResultsCsv writes the header, then
// one row per round, with Errors folding the confused pairs into a single cell. Each field passes
// through CsvCell, which doubles inner quotes, so a"b becomes "a""b". Nothing is kept between
// calls, and an empty list gives the header alone.
std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

// Pairs keep the order of the score and are joined by spaces, such as K>M×3 S>H×1; no pairs give
// an empty cell.
std::string Errors(const CopyScore& s) {
    std::string text;
    for (const ConfusedPair& p : s.confused) {
        if (!text.empty()) text += ' ';
        text += ToUtf8(std::u32string{p.sent}) + ">" + ToUtf8(std::u32string{p.copied}) + "×" +
                std::to_string(p.count);
    }
    return text;
}

}  // namespace

std::string ResultsCsv(const std::vector<RoundResult>& results) {
    std::string csv =
        "round,source,speed_wpm,spacing_wpm,sent_characters,correct,substitutions,omissions,"
        "insertions,word_boundaries_lost,accuracy_percent,most_confused,sent,copied\r\n";
    for (const RoundResult& r : results) {
        const CopyScore& s = r.score;
        char accuracy[16];
        // 0.956 becomes 95.6. Under a locale with a decimal comma it would be 95,6, which CsvCell
        // quotes, so the columns still hold.
        std::snprintf(accuracy, sizeof accuracy, "%.1f", s.accuracy * 100.0);
        // These 14 values must stay in the order of the header's names: only position ties a value
        // to its column.
        const std::string fields[] = {std::to_string(r.number),
                                      r.source,
                                      r.speed,
                                      r.spacing,
                                      std::to_string(s.sent),
                                      std::to_string(s.correct),
                                      std::to_string(s.substitutions),
                                      std::to_string(s.omissions),
                                      std::to_string(s.insertions),
                                      std::to_string(s.boundariesLost),
                                      accuracy,
                                      Errors(s),
                                      ToUtf8(r.sent),
                                      ToUtf8(r.copied)};
        bool first = true;
        for (const std::string& f : fields) {
            if (!first) csv += ',';
            first = false;
            csv += CsvCell(f);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace keylark
