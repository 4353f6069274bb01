// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/drill_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "training/koch_lessons.h"

namespace keylark {

// Weights a lesson's characters by how badly they were copied lately and draws groups by those
// weights. DrillWeights sums the counts of the recent scores per character, turns them into shares
// with the help of MissShare, and returns weights in the order of the characters.
// MakeWeightedGroups pairs weights and characters by index, so both must be given the same string.
double MissShare(int sent, int correct) {
    return static_cast<double>(sent - correct + 1) / static_cast<double>(sent + 2);
}

std::vector<double> DrillWeights(std::u32string_view characters,
                                 const std::vector<CopyScore>& recent, char32_t newest) {
    std::map<char32_t, int> sent, correct, confused;
    int confusions = 0;
    // With 13 rounds the sum starts at index 3; with 10 or fewer it starts at 0, and the test
    // keeps the unsigned subtraction from wrapping.
    const std::size_t from =
        recent.size() > kDrillRecentRounds ? recent.size() - kDrillRecentRounds : 0;
    for (std::size_t i = from; i < recent.size(); ++i) {
        for (const CharacterScore& c : recent[i].perCharacter) {
            sent[c.character] += c.sent;
            correct[c.character] += c.correct;
        }
        for (const ConfusedPair& p : recent[i].confused) {
            confused[p.sent] += p.count;
            // A pair counts for both its characters but once in the total, so no single share
            // exceeds 1.
            if (p.copied != p.sent) confused[p.copied] += p.count;
            confusions += p.count;
        }
    }
    std::vector<double> weights;
    weights.reserve(characters.size());
    for (const char32_t c : characters) {
        // A character missing from the maps reads as 0 sent and 0 correct, which gives a miss of
        // 0.5.
        const double miss = MissShare(sent[c], correct[c]);
        const double share =
            confusions > 0 ? static_cast<double>(confused[c]) / static_cast<double>(confusions) : 0;
        // With 5 of 8 right, miss is 4/10; with 3 of 6 confusions, share is 0.5; the weight is 1 +
        // 1.6 + 1 = 3.6, or 4.6 for the newest.
        const double w = 1 + 4 * miss + 2 * share + (c == newest && newest != 0 ? 1 : 0);
        weights.push_back(std::clamp(w, kDrillLightest, kDrillHeaviest));
    }
    return weights;
}

std::u32string MakeWeightedGroups(std::u32string_view characters,
                                  const std::vector<double>& weights, int groups,
                                  RandomSource& random) {
    // Weights as whole tickets (a hundredth of a weight each), so the draw is the program's own
    // unbiased Below().
    std::vector<std::int32_t> upTo;
    std::int32_t total = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const double w = i < weights.size() ? weights[i] : kDrillLightest;
        // At least one ticket each, so every character can be drawn.
        total += std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(w * 100)));
        upTo.push_back(total);
    }
    std::u32string text;
    if (characters.empty()) return text;
    for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < kCopyGroupLength; ++i) {
            const std::int32_t ticket = random.Below(total);
            // Weights 1.0 and 2.5 give bounds 100 and 350: tickets 0 to 99 take the first
            // character, 100 to 349 the second. The upper bound is needed because ticket 100
            // already belongs to the second.
            const auto at = std::upper_bound(upTo.begin(), upTo.end(), ticket) - upTo.begin();
            text += characters[static_cast<std::size_t>(at)];
        }
        text += U' ';
    }
    return text;
}

}  // namespace keylark
