// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/progress_series.h"

#include <algorithm>
#include <numeric>

#include "keying/text8.h"
#include "training/drill_weights.h"
#include "training/history_csv.h"
#include "training/round_results_csv.h"

namespace keylark {

namespace {

// Turns practice figures into series ready to draw, then into tables of text and one CSV text.
// MakeProgressSeries converts units, puts the characters in order and marks the weakest; TableOf
// lays out one figure of the result as rows, and ProgressCsv strings together the tables of
// kFigures. The accuracy of days and characters is a percentage from the first step on, while that
// of send rounds stays a fraction until TableOf writes it.
std::string Char(char32_t c) {
    return ToUtf8(std::u32string(1, c));
}

}  // namespace

ProgressSeries MakeProgressSeries(const ProgressFigures& f) {
    ProgressSeries s;
    for (const DayFigures& d : f.days) {
        // The accuracy comes as a fraction and is kept as a percentage: 0.95 becomes 95.
        s.days.push_back({d.day, d.rounds, d.accuracy * 100.0, d.minutes});
    }
    s.speeds = f.speeds;
    for (const CharacterScore& c : f.characters) {
        // A character that was not sent gets 0 percent instead of a division by zero; 3 right of 4
        // sent gives 75. The flag for the weakest starts as false and is set further down.
        s.characters.push_back(
            {c.character, c.sent, c.correct, c.sent > 0 ? 100.0 * c.correct / c.sent : 0.0, false});
    }
    // Must come before the search for the weakest, which refers to characters by their index in
    // this order.
    std::stable_sort(s.characters.begin(), s.characters.end(), [](const auto& a, const auto& b) {
        return ScoreOrder(a.character, b.character);
    });
    // The weakest: the largest share missed as the drill counts it, ties in character order.
    std::vector<std::size_t> order(s.characters.size());
    // Indices are sorted in place of the characters, so that these stay in the order in which they
    // are shown.
    std::iota(order.begin(), order.end(), 0);
    // A stable sort leaves equal shares in index order, which is the character order made above.
    std::stable_sort(order.begin(), order.end(), [&s](std::size_t a, std::size_t b) {
        const auto& ca = s.characters[a];
        const auto& cb = s.characters[b];
        return MissShare(ca.sent, ca.correct) > MissShare(cb.sent, cb.correct);
    });
    std::size_t marked = 0;
    for (const std::size_t i : order) {
        // At most kWeakestMarked characters are marked, and fewer when not enough of them have a
        // miss.
        if (marked == kWeakestMarked) break;
        ProgressSeries::Character& c = s.characters[i];
        // A character without a miss is not weak, whatever its place in the order; one that was
        // not sent is passed over here as well. Going on instead of stopping avoids relying on
        // MissShare to sort all of these last.
        if (c.correct >= c.sent) continue;
        c.weakest = true;
        ++marked;
    }
    for (const ConfusedPair& p : f.confused) s.confused.push_back({p.sent, p.copied, p.count});
    s.lastItemsStartedMs = f.lastItemsStartedMs;
    s.lastItems = f.lastItems;
    // Copied as they are, so their accuracy is still a fraction here.
    s.sends = f.sends;
    return s;
}

FigureTable TableOf(const ProgressSeries& s, Figure figure) {
    FigureTable t;
    // Each case sets the name, the title, the column names, the translated headings and no rows,
    // then adds the rows. The cells go by position, so a new column needs its name, its heading
    // and its cell at the same place. A value outside the cases would give an empty table.
    switch (figure) {
        case Figure::AccuracyPerDay:
            t = {"accuracy_per_day",
                 Tr("ProgressSeries", "每日正确率"),
                 {"day", "rounds", "accuracy_percent"},
                 {Tr("ProgressSeries", "日期"), Tr("ProgressSeries", "轮数"),
                  Tr("ProgressSeries", "正确率 (%)")},
                 {}};
            for (const auto& d : s.days) {
                t.rows.push_back(
                    {d.day, std::to_string(d.rounds), CsvDecimal(d.accuracyPercent, 1)});
            }
            break;
        case Figure::SpeedOverTime:
            t = {"speed_over_time",
                 Tr("ProgressSeries", "速度变化"),
                 {"started_utc", "overall_wpm", "character_wpm"},
                 {Tr("ProgressSeries", "开始时间 (UTC)"), Tr("ProgressSeries", "总速度 (wpm)"),
                  Tr("ProgressSeries", "字符速度 (wpm)")},
                 {}};
            for (const auto& p : s.speeds) {
                // Times are written in UTC, as the column name says, so rows do not depend on the
                // time zone of the machine.
                t.rows.push_back({UtcTime(p.startedMs), CsvDecimal(p.overallWpm, 1),
                                  CsvDecimal(p.characterWpm, 1)});
            }
            break;
        case Figure::MinutesPerDay:
            t = {"minutes_per_day",
                 Tr("ProgressSeries", "每日练习时间"),
                 {"day", "rounds", "minutes"},
                 {Tr("ProgressSeries", "日期"), Tr("ProgressSeries", "轮数"),
                  Tr("ProgressSeries", "分钟")},
                 {}};
            for (const auto& d : s.days) {
                t.rows.push_back({d.day, std::to_string(d.rounds), CsvDecimal(d.minutes, 1)});
            }
            break;
        case Figure::Characters:
            t = {"characters",
                 Tr("ProgressSeries", "每个字符的正确率"),
                 {"character", "sent", "correct", "accuracy_percent", "weakest"},
                 {Tr("ProgressSeries", "字符"), Tr("ProgressSeries", "已发"),
                  Tr("ProgressSeries", "抄对"), Tr("ProgressSeries", "正确率 (%)"),
                  Tr("ProgressSeries", "最弱")},
                 {}};
            for (const auto& c : s.characters) {
                // The mark is written as 1 or 0, which reads the same in any language.
                t.rows.push_back({Char(c.character), std::to_string(c.sent),
                                  std::to_string(c.correct), CsvDecimal(c.accuracyPercent, 1),
                                  c.weakest ? "1" : "0"});
            }
            break;
        case Figure::Confused:
            t = {"confused_pairs",
                 Tr("ProgressSeries", "最常混淆"),
                 {"sent", "copied", "count"},
                 {Tr("ProgressSeries", "已发"), Tr("ProgressSeries", "抄成"),
                  Tr("ProgressSeries", "次数")},
                 {}};
            for (const auto& p : s.confused) {
                t.rows.push_back({Char(p.sent), Char(p.copied), std::to_string(p.count)});
            }
            break;
        case Figure::ItemSpeed:
            t = {"last_item_round_speed",
                 Tr("ProgressSeries", "最近一轮单词的速度曲线"),
                 {"item_number", "item", "right", "wpm"},
                 {Tr("ProgressSeries", "序号"), Tr("ProgressSeries", "内容"),
                  Tr("ProgressSeries", "抄对"), Tr("ProgressSeries", "速度 (wpm)")},
                 {}};
            for (std::size_t i = 0; i < s.lastItems.size(); ++i) {
                const ItemResult& item = s.lastItems[i];
                // Items are numbered from 1, while the index starts at 0.
                t.rows.push_back({std::to_string(i + 1), ToUtf8(item.item), item.right ? "1" : "0",
                                  CsvDecimal(item.wpm, 1)});
            }
            break;
        case Figure::SendRounds:
            t = {"send_rounds",
                 Tr("ProgressSeries", "发报练习"),
                 {"started_utc", "source", "accuracy_percent", "send_wpm", "dash_dot_ratio",
                  "element_gap_deviation_percent", "character_gap_deviation_percent",
                  "word_gap_deviation_percent"},
                 {Tr("ProgressSeries", "开始时间 (UTC)"), Tr("ProgressSeries", "来源"),
                  Tr("ProgressSeries", "正确率 (%)"), Tr("ProgressSeries", "发送速度 (wpm)"),
                  Tr("ProgressSeries", "划点比"), Tr("ProgressSeries", "元素间隔偏差 (%)"),
                  Tr("ProgressSeries", "字符间隔偏差 (%)"), Tr("ProgressSeries", "词间隔偏差 (%)")},
                 {}};
            for (const SendPoint& p : s.sends) {
                // A deviation may be absent. It gives an empty cell, which keeps it apart from a
                // measured deviation of 0.0.
                const auto gap = [](const std::optional<double>& percent) {
                    return percent ? CsvDecimal(*percent, 1) : std::string();
                };
                // The fraction becomes a percentage only here: 0.957 is written as 95.7. The dash
                // to dot ratio has two decimals because its differences are small next to those of
                // the percentages.
                t.rows.push_back(
                    {UtcTime(p.startedMs), p.source, CsvDecimal(p.accuracy * 100.0, 1),
                     CsvDecimal(p.figures.wpm, 1), CsvDecimal(p.figures.dashDotRatio, 2),
                     gap(p.figures.elementGapPercent), gap(p.figures.characterGapPercent),
                     gap(p.figures.wordGapPercent)});
            }
            break;
    }
    return t;
}

std::string ProgressCsv(const ProgressSeries& series) {
    // The byte order mark stands once, before the first table; spreadsheet programs use it to
    // recognise UTF-8.
    std::string csv(kUtf8Bom);
    bool first = true;
    for (const Figure figure : kFigures) {
        const FigureTable t = TableOf(series, figure);
        // An empty line parts a table from the one before it, so none stands at the start or the
        // end of the text.
        if (!first) csv += "\r\n";
        first = false;
        // CsvRow takes a row of cells, so the name is passed as a row of one.
        const std::string name[] = {t.name};
        csv += CsvRow(name);
        // Written even when the table has no rows, so every figure keeps its place in the text.
        // These are the fixed column names, not the translated headings, and so do not change with
        // the language of the interface.
        csv += CsvRow(t.columns);
        for (const auto& row : t.rows) csv += CsvRow(row);
    }
    return csv;
}

}  // namespace keylark
