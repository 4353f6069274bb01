// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Copy practice: the score of one round, from the alignment of what was sent and copied.
// Plain C++.

#include <string>
#include <vector>

#include "training/copy_alignment.h"
#include "training/koch_lessons.h"

namespace keylark {

struct CharacterScore {
    char32_t character;
    int sent;
    int correct;
    bool operator==(const CharacterScore&) const = default;
};

struct ConfusedPair {
    char32_t sent;
    char32_t copied;
    int count;
    bool operator==(const ConfusedPair&) const = default;
};

// Blanks are word boundaries: they are not characters of the score; a lost one is counted in
// `boundariesLost`, an extra one in nothing.
struct CopyScore {
    int sent = 0;     // characters sent
    int correct = 0;  // of them copied as sent
    int substitutions = 0;
    int omissions = 0;
    int insertions = 0;
    int boundariesLost = 0;
    // (correct − insertions) / sent, never below 0; 0 when nothing was sent.
    double accuracy = 0;
    // The same in tenths of a percent, rounded down: what the window shows and the lesson rule
    // reads (so 188 of 209 is 89.9 %, not a 90.0 % that offers no lesson).
    int accuracyPermille = 0;
    // Every character sent, in the order of the Koch lessons first, then in code order.
    std::vector<CharacterScore> perCharacter;
    // The substitutions by how often they occurred (most first; ties in the order above), at
    // most kMostConfused of them.
    std::vector<ConfusedPair> confused;
};

inline constexpr std::size_t kMostConfused = 5;
// The accuracy [‰] at which the next Koch lesson is offered.
inline constexpr int kNextLessonPermille = 900;

CopyScore ScoreCopy(const std::vector<AlignedChar>& alignment);

// The order of characters in a score: the Koch lessons' order first, then by code.
bool ScoreOrder(char32_t a, char32_t b);

// The accuracy as the window shows it: "92.5%" (accuracyPermille, one decimal).
std::string AccuracyText(const CopyScore& score);
// The same without the percent sign, as the results file keeps it: "92.5".
std::string AccuracyFigure(const CopyScore& score);

// Whether a round offers the next lesson: a Koch round below the last lesson whose accuracy, as
// shown, is 90.0 % or more.
bool OffersNextLesson(RoundSource source, int lesson, const CopyScore& score);

}  // namespace keylark
