// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the progress window shows, from the history's figures: the series of its charts (accuracy
// and minutes per day, the speeds round by round, each character's accuracy with the weakest
// marked, the most confused pairs, the speed curve of the last round of items, all of copy
// practice; the send rounds' accuracy, speed and fist round by round) and the same
// figures as tables, which the window lists beside its charts (a screen reader reads them) and
// which are saved as CSV. The window only shows what this gives. Plain C++.

#include <cstdint>
#include <string>
#include <vector>

#include "keying/ui_text.h"
#include "training/history_database.h"

namespace keylark {

// How many characters are marked the weakest (those with the largest share missed, as the drill
// weighs them; only characters missed at least once).
inline constexpr std::size_t kWeakestMarked = 3;

struct ProgressSeries {
    struct Day {
        std::string day;  // "2027-01-02" (local time)
        int rounds = 0;
        double accuracyPercent = 0;
        double minutes = 0;
    };
    struct Character {
        char32_t character = 0;
        int sent = 0;
        int correct = 0;
        double accuracyPercent = 0;  // correct / sent
        bool weakest = false;
    };
    struct Pair {
        char32_t sent = 0;
        char32_t copied = 0;
        int count = 0;
    };
    std::vector<Day> days;              // oldest first
    std::vector<SpeedPoint> speeds;     // one a round, oldest first
    std::vector<Character> characters;  // in the order of a round's score (Koch order first)
    std::vector<Pair> confused;         // most first
    std::int64_t lastItemsStartedMs = 0;
    std::vector<ItemResult> lastItems;
    std::vector<SendPoint> sends;  // the send rounds, oldest first
};

ProgressSeries MakeProgressSeries(const ProgressFigures& figures);

// One of the figures as a table: its name and columns as the CSV file names them, the captions
// the window shows, and its rows as text.
struct FigureTable {
    std::string name;  // "accuracy_per_day", ...
    UiText title;
    std::vector<std::string> columns;
    std::vector<UiText> captions;
    std::vector<std::vector<std::string>> rows;
};

// The figures of copy practice, then send practice's rounds.
enum class Figure {
    AccuracyPerDay,
    SpeedOverTime,
    MinutesPerDay,
    Characters,
    Confused,
    ItemSpeed,
    SendRounds
};
inline constexpr Figure kFigures[] = {
    Figure::AccuracyPerDay, Figure::SpeedOverTime, Figure::MinutesPerDay, Figure::Characters,
    Figure::Confused,       Figure::ItemSpeed,     Figure::SendRounds};

FigureTable TableOf(const ProgressSeries& series, Figure figure);

// Every figure's table in one CSV file (UTF-8 with a byte-order mark): each table headed by a
// line with its name, then its columns and rows, an empty line between tables.
std::string ProgressCsv(const ProgressSeries& series);

}  // namespace keylark
