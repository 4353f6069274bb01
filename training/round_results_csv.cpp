// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/round_results_csv.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "keying/text8.h"

namespace keylark {

// A cell that a spreadsheet would run as a formula (one that begins with =, +, -, @, a tab or a
// carriage return) is kept as text by a leading apostrophe; a cell holding a comma, a quote or a
// line break is quoted.
std::string CsvCell(const std::string& cell) {
    std::string text = cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
        text.insert(0, 1, '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRow(std::span<const std::string> cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvCell(cells[i]);
    }
    return row + "\r\n";
}

namespace {

// One decimal, with a full stop whatever the locale.
std::string Decimal(double value) {
    const auto tenths = static_cast<std::int64_t>(std::llround(value * 10));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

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
        std::string(kUtf8Bom) +
        "round,source,speed_wpm,spacing_wpm,paris_character_wpm,paris_overall_wpm,keyed_seconds,"
        "sent_characters,correct,substitutions,omissions,"
        "insertions,word_boundaries_lost,accuracy_percent,most_confused,sent,copied\r\n";
    for (const RoundResult& r : results) {
        const CopyScore& s = r.score;
        const std::string fields[] = {std::to_string(r.number),
                                      r.source,
                                      r.speed,
                                      r.spacing,
                                      Decimal(r.speeds.character),
                                      Decimal(r.speeds.overall),
                                      Decimal(static_cast<double>(r.keyedUs) / 1e6),
                                      std::to_string(s.sent),
                                      std::to_string(s.correct),
                                      std::to_string(s.substitutions),
                                      std::to_string(s.omissions),
                                      std::to_string(s.insertions),
                                      std::to_string(s.boundariesLost),
                                      AccuracyFigure(s),
                                      Errors(s),
                                      ToUtf8(r.sent),
                                      ToUtf8(r.copied)};
        csv += CsvRow(fields);
    }
    return csv;
}

}  // namespace keylark
