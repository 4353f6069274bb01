// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A send practice round's result: what was read from the learner's sending against the target,
// aligned and scored as copy practice scores a copy (the target in place of what was keyed,
// the sending in place of the copy), and the timing of the fist. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "training/copy_alignment.h"
#include "training/copy_score.h"
#include "training/fist_timing.h"
#include "training/history_round.h"
#include "training/morse_decoder.h"

namespace keylark {

struct SendResult {
    std::u32string target;
    std::u32string sent;  // as decoded: an unknown pattern is U+FFFD
    std::vector<AlignedChar> alignment;
    CopyScore score;
    FistTiming timing;
    std::int64_t keyedUs = 0;  // from the first mark's start to the last one's end
};

// The text of the decoded symbols as it is scored.
std::u32string SentText(const std::vector<DecodedSymbol>& symbols);

SendResult JudgeSending(std::u32string_view target, const std::vector<DecodedSymbol>& symbols,
                        const std::vector<DecodedMark>& marks);

// The fist's figures the history keeps.
SendFigures KeptFigures(const FistTiming& timing);

// The round as the history keeps it: `round` (when it began, its source, lesson and the keyer's
// speed, as the window knows them) with the result's target, sending, score and figures. A round
// in which nothing was sent is not kept: none.
std::optional<HistoryRound> KeptSendRound(const SendResult& result, HistoryRound round);

}  // namespace keylark
