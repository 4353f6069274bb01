// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/history_csv.h"

#include <cmath>
#include <ctime>

#include "keying/text8.h"
#include "training/round_results_csv.h"

namespace keylark {

// Writes practice rounds as CSV text. HistoryCsv puts down a byte-order mark and a header, then
// turns each round into one row of cells: numbers go through CsvDecimal, the start through
// UtcTime, and lists are packed into a single cell with spaces between the entries. CsvRow makes
// the line out of the cells.
std::string CsvDecimal(double value, int places) {
    const double scale = std::pow(10.0, places);
    // Works on a scaled whole number, so no locale can put in a comma. A half rounds away from
    // zero, and -0.04 to one place becomes 0 and loses its sign.
    const auto n = static_cast<long long>(std::llround(value * scale));
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Leading zeros make room for a digit before the point: 0.05 to two places is 5, then 005,
    // then 0.05.
    if (places > 0) {
        while (digits.size() <= static_cast<std::size_t>(places)) digits.insert(0, 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return (n < 0 ? "-" : "") + digits;
}

// The division drops the milliseconds, so 1999 gives 1970-01-01T00:00:01Z.
std::string UtcTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {

std::string Char(char32_t c) {
    return ToUtf8(std::u32string(1, c));
}

// A send round's gap figure; empty for a copy round and for a kind of gap the round had none of.
std::string Deviation(bool send, const std::optional<double>& percent) {
    return send && percent ? CsvDecimal(*percent, 1) : "";
}

}  // namespace

std::string HistoryCsv(const std::vector<HistoryRound>& rounds) {
    std::string csv =
        std::string(kUtf8Bom) +
        "started_utc,source,lesson,speed_wpm,spacing_wpm,character_wpm_as_keyed,"
        "overall_wpm_as_keyed,keyed_seconds,sent_characters,correct,substitutions,omissions,"
        "insertions,word_boundaries_lost,accuracy_percent,per_character,confused,items,sent,"
        "copied,kind,send_wpm,dash_dot_ratio,element_gap_deviation_percent,"
        "character_gap_deviation_percent,word_gap_deviation_percent\r\n";
    // A round without entries for one of the lists leaves that cell empty.
    for (const HistoryRound& r : rounds) {
        const CopyScore& s = r.score;
        const bool send = r.kind == RoundKind::Send;
        std::string perCharacter, confused, items;
        // Correct over sent for each character, as in K:9/10 M:4/5.
        for (const CharacterScore& c : s.perCharacter) {
            if (!perCharacter.empty()) perCharacter += ' ';
            perCharacter +=
                Char(c.character) + ":" + std::to_string(c.correct) + "/" + std::to_string(c.sent);
        }
        // Sent, then what was copied for it, then how often: K>R×2.
        for (const ConfusedPair& p : s.confused) {
            if (!confused.empty()) confused += ' ';
            confused += Char(p.sent) + ">" + Char(p.copied) + "×" + std::to_string(p.count);
        }
        // The item, its mark and its speed to one decimal: an item TEST copied right at 20 wpm
        // reads TEST✓@20.0.
        for (const ItemResult& i : r.items) {
            if (!items.empty()) items += ' ';
            items += ToUtf8(i.item) + (i.right ? "✓" : "✗") + "@" + CsvDecimal(i.wpm, 1);
        }
        // The cells stand in the header's order, and nothing checks the two against each other: a
        // new column needs its name and its cell at the same place. Accuracy is kept as a fraction
        // and written in percent (0.975 as 97.5), keyed time is kept in microseconds and written
        // in seconds.
        const std::string cells[] = {UtcTime(r.startedMs),
                                     r.source,
                                     std::to_string(r.lesson),
                                     r.speedField,
                                     r.spacingField,
                                     CsvDecimal(r.characterWpm, 1),
                                     CsvDecimal(r.overallWpm, 1),
                                     CsvDecimal(static_cast<double>(r.keyedUs) / 1e6, 3),
                                     std::to_string(s.sent),
                                     std::to_string(s.correct),
                                     std::to_string(s.substitutions),
                                     std::to_string(s.omissions),
                                     std::to_string(s.insertions),
                                     std::to_string(s.boundariesLost),
                                     CsvDecimal(s.accuracy * 100.0, 1),
                                     perCharacter,
                                     confused,
                                     items,
                                     ToUtf8(r.sent),
                                     ToUtf8(r.copied),
                                     send ? "send" : "copy",
                                     send ? CsvDecimal(r.send.wpm, 1) : "",
                                     send ? CsvDecimal(r.send.dashDotRatio, 2) : "",
                                     Deviation(send, r.send.elementGapPercent),
                                     Deviation(send, r.send.characterGapPercent),
                                     Deviation(send, r.send.wordGapPercent)};
        csv += CsvRow(cells);
    }
    return csv;
}

}  // namespace keylark
