// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A drill that follows the learner: how often each character of a lesson is drawn, from the
// recent rounds' scores, and groups drawn by those weights. Plain C++.
//
// The weight of character c is
//
//     w(c) = 1 + 4·miss(c) + 2·confused(c) + (c is the lesson's newest character ? 1 : 0)
//
// over the last kDrillRecentRounds rounds given:
//   miss(c)     = (sent(c) − correct(c) + 1) / (sent(c) + 2), the share of c's sendings not
//                 copied right, counted with one miss and one right added so that a character
//                 heard once or never is neither ignored nor drilled as if always missed (0.5
//                 when c was not sent at all);
//   confused(c) = the confusions in which c was sent or copied, as a share of all the rounds'
//                 confusions (0 when there were none).
// Each term is bounded (miss and confused lie in [0, 1]), so 1 ≤ w(c) ≤ 8: no character is
// drawn more than 8 times as often as any other, and none drops out of the drill.

#include <string_view>
#include <vector>

#include "practice/group_generators.h"
#include "training/copy_score.h"

namespace keylark {

inline constexpr std::size_t kDrillRecentRounds = 10;
inline constexpr double kDrillLightest = 1.0;
inline constexpr double kDrillHeaviest = 8.0;

// The share of a character's sendings not copied right, with one miss and one right added:
// (sent − correct + 1) / (sent + 2). The drill's miss(c), and what marks the weakest characters.
double MissShare(int sent, int correct);

// One weight per character of `characters`, in their order. `recent`: scores, oldest first (only
// the last kDrillRecentRounds count). `newest`: the lesson's newest character (0 for none).
std::vector<double> DrillWeights(std::u32string_view characters,
                                 const std::vector<CopyScore>& recent, char32_t newest);

// `groups` groups of kCopyGroupLength characters, each drawn from `characters` with the
// probability of its weight, each group followed by one blank.
std::u32string MakeWeightedGroups(std::u32string_view characters,
                                  const std::vector<double>& weights, int groups,
                                  RandomSource& random);

}  // namespace keylark
