// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What a copy round keys, as the copy window offers it: groups (a Koch lesson, the fill set, the
// generators' characters, the drill weighted towards the learner's weak characters) or whole
// items (abbreviations, Q codes, callsigns, QSO exchanges, a word file of the learner's own);
// each by a key that the history remembers between runs. Plain C++.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "training/copy_score.h"
#include "training/item_sources.h"
#include "training/koch_lessons.h"

namespace keylark {

enum class CopySource {
    Koch,
    FillSet,
    Letters,
    Digits,
    LettersAndDigits,
    Mix,
    Drill,  // the Koch lesson's characters, drawn by the drill weights
    Abbreviations,
    QCodes,
    Callsigns,
    Qso,
    WordFile,
};
inline constexpr CopySource kCopySources[] = {CopySource::Koch,
                                              CopySource::FillSet,
                                              CopySource::Letters,
                                              CopySource::Digits,
                                              CopySource::LettersAndDigits,
                                              CopySource::Mix,
                                              CopySource::Drill,
                                              CopySource::Abbreviations,
                                              CopySource::QCodes,
                                              CopySource::Callsigns,
                                              CopySource::Qso,
                                              CopySource::WordFile};

// "koch", "fill", ..., as the history keeps the choice.
std::string_view CopySourceKey(CopySource source);
std::optional<CopySource> CopySourceOfKey(std::string_view key);

// Whether the source keys whole items (scored item by item, at a speed that follows the score).
bool IsItemSource(CopySource source);
// Whether the source's characters are a Koch lesson's.
bool UsesLesson(CopySource source);

// The characters of a source of groups: the lesson's for Koch and Drill, else as RoundCharacters.
std::u32string SourceCharacters(CopySource source, int lesson, std::u32string_view fillSet);

// The groups a round of `source` keys. `recent`: the scores of the recent rounds, oldest first
// (the drill's weights; the lesson's newest character weighs one more).
std::u32string SourceGroups(CopySource source, int lesson, std::u32string_view fillSet,
                            const std::vector<CopyScore>& recent, int groups, RandomSource& random);

// `count` items of an item source; `words`: the word file's items. A QSO source gives whole
// exchanges, each in its order.
std::vector<std::u32string> SourceItems(CopySource source, const std::vector<std::u32string>& words,
                                        int count, RandomSource& random);

}  // namespace keylark
