// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/copy_score.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "training/koch_lessons.h"

namespace keylark {

// Turns the alignment of a round into its score, then into the figures and the lesson offer built
// on it. ScoreCopy goes through the columns once, counting as it goes and gathering characters and
// confused pairs in maps, and afterwards derives the accuracy and sorts both tables. ScoreOrder
// decides those sorts: two characters outside the Koch order both find npos and so fall through to
// code order. The text functions and OffersNextLesson read only the whole-number permille, never
// the double.
bool ScoreOrder(char32_t a, char32_t b) {
    const auto ka = kKochOrder.find(a);
    const auto kb = kKochOrder.find(b);
    if (ka != kb) return ka < kb;  // npos sorts last
    return a < b;
}

CopyScore ScoreCopy(const std::vector<AlignedChar>& alignment) {
    CopyScore score;
    std::map<char32_t, CharacterScore> perCharacter;
    std::map<std::pair<char32_t, char32_t>, int> confused;
    for (const AlignedChar& column : alignment) {
        // An insertion has no sent character, so it leaves before the per-character entry is made.
        if (column.mark == CopyMark::Insertion) {
            if (column.copied != U' ') ++score.insertions;
            continue;
        }
        if (column.sent == U' ') {
            if (column.mark == CopyMark::Omission) ++score.boundariesLost;
            continue;
        }
        // The entry is made at the first sending and found again later, so a character never
        // copied right still gets a row, with correct at 0.
        CharacterScore& c =
            perCharacter.try_emplace(column.sent, CharacterScore{column.sent, 0, 0}).first->second;
        ++score.sent;
        ++c.sent;
        switch (column.mark) {
            case CopyMark::Match:
                ++score.correct;
                ++c.correct;
                break;
            case CopyMark::Substitution:
                ++score.substitutions;
                ++confused[{column.sent, column.copied}];
                break;
            case CopyMark::Omission:
                ++score.omissions;
                break;
            case CopyMark::Insertion:
                break;
        }
    }
    if (score.sent > 0) {
        // Extra characters cancel right ones, so typing more than was sent can't raise the score:
        // 48 right of 50 with 3 insertions keeps 45, an accuracy of 0.9 and 900 permille.
        const int kept = std::max(0, score.correct - score.insertions);
        score.accuracy = kept / static_cast<double>(score.sent);
        // Divided in whole numbers rather than taken from the double, so it always rounds down (2
        // of 3 gives 666); 64 bits keep the product from overflowing.
        score.accuracyPermille =
            static_cast<int>(std::int64_t{kept} * 1000 / std::int64_t{score.sent});
    }
    for (const auto& [character, c] : perCharacter) score.perCharacter.push_back(c);
    std::sort(score.perCharacter.begin(), score.perCharacter.end(),
              [](const CharacterScore& a, const CharacterScore& b) {
                  return ScoreOrder(a.character, b.character);
              });
    for (const auto& [pair, count] : confused) {
        score.confused.push_back({pair.first, pair.second, count});
    }
    std::stable_sort(score.confused.begin(), score.confused.end(),
                     [](const ConfusedPair& a, const ConfusedPair& b) {
                         if (a.count != b.count) return a.count > b.count;
                         if (a.sent != b.sent) return ScoreOrder(a.sent, b.sent);
                         return ScoreOrder(a.copied, b.copied);
                     });
    // Cut only after the sort, so the rarest pairs go. DrillWeights reads this list, so pairs
    // dropped here don't count in its shares.
    if (score.confused.size() > kMostConfused) score.confused.resize(kMostConfused);
    return score;
}

std::string AccuracyFigure(const CopyScore& score) {
    // 899 gives "89.9" and 1000 gives "100.0"; the permille is never negative, so the remainder is
    // a single digit.
    const int permille = score.accuracyPermille;
    return std::to_string(permille / 10) + "." + std::to_string(permille % 10);
}

std::string AccuracyText(const CopyScore& score) {
    return AccuracyFigure(score) + "%";
}

bool OffersNextLesson(RoundSource source, int lesson, const CopyScore& score) {
    return source == RoundSource::Koch && lesson < kKochLessons &&
           score.accuracyPermille >= kNextLessonPermille;
}

}  // namespace keylark
