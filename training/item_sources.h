// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Rounds of whole items instead of groups: common CW abbreviations and Q codes (lists shipped
// with the program, training/lists/), callsigns, QSO exchanges and a word file of the learner's
// own; and the score of each item. Plain C++.

#include <string>
#include <string_view>
#include <vector>

#include "keying/ui_text.h"
#include "practice/group_generators.h"
#include "training/copy_alignment.h"

namespace keylark {

// A line of a word file that cannot be keyed, by its number (1-based).
struct RejectedLine {
    int line = 0;
    UiText reason;
};

struct ItemList {
    std::vector<std::u32string> items;
    std::vector<RejectedLine> rejected;
};

// A word file (UTF-8, one item a line): each line lowercased, runs of blanks one blank, none at
// either end. Empty lines and lines beginning with '#' are skipped; a line holding a character
// the code table cannot key is reported with its number and left out; the rest are the items.
ItemList ReadItems(std::string_view utf8);

// The shipped lists.
const ItemList& CwAbbreviations();
const ItemList& QCodes();
const ItemList& WorldPrefixes();

// A callsign as stations are heard on the air: two in three Chinese (B, a letter, a digit and a
// suffix of two or three letters: "bg4abc", "bd7xy"), the others a world prefix, a digit and a
// suffix of one to three letters ("ja1xyz", "dl2ab"); one in ten portable ("/p").
std::u32string MakeCallsign(RandomSource& random);

// One QSO exchange as its items in the usual order: the report, the name, the QTH, the rig and
// 73 ("rst 579", "name li", "qth beijing", "rig ic7300", "73").
std::vector<std::u32string> MakeQsoExchange(RandomSource& random);

// `count` items drawn from `items` (uniformly, none twice in a row where there are two or more).
std::vector<std::u32string> DrawItems(const std::vector<std::u32string>& items, int count,
                                      RandomSource& random);

// The text a round of items keys: the items, each followed by one blank.
std::u32string ItemsText(const std::vector<std::u32string>& items);

// For each item of `items` whether it was copied right: every character of it (and its inner
// blanks) matched in the alignment of the round's text (ItemsText) with `copied`, and nothing
// inserted inside it.
std::vector<bool> ScoreItems(const std::vector<std::u32string>& items, std::u32string_view copied);

}  // namespace keylark
