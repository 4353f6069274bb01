// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/send_result.h"

namespace keylark {

std::u32string SentText(const std::vector<DecodedSymbol>& symbols) {
    std::u32string text;
    for (const DecodedSymbol& s : symbols) text += s.character;
    return text;
}

// The target takes the place of the keyed text and the decoded sending that of the copy. The
// alignment comes first, since the score is counted from it.
SendResult JudgeSending(std::u32string_view target, const std::vector<DecodedSymbol>& symbols,
                        const std::vector<DecodedMark>& marks) {
    SendResult r;
    r.target = target;
    r.sent = SentText(symbols);
    r.alignment = AlignCopy(r.target, r.sent);
    r.score = ScoreCopy(r.alignment);
    r.timing = JudgeTiming(marks);
    // Without marks keyedUs stays 0. Otherwise a first mark down at 1,000,000 µs and a last one up
    // at 4,500,000 µs give 3,500,000 µs.
    if (!marks.empty()) r.keyedUs = marks.back().upUs - marks.front().downUs;
    return r;
}

SendFigures KeptFigures(const FistTiming& t) {
    const auto deviation = [](const LengthFigure& f) -> std::optional<double> {
        // A kind of gap that never occurred gives no figure, which differs from a deviation of 0
        // percent.
        if (f.count == 0) return std::nullopt;
        return f.DeviationPercent();
    };
    return {t.wpm, t.dashDotRatio, deviation(t.elementGaps), deviation(t.characterGaps),
            deviation(t.wordGaps)};
}

std::optional<HistoryRound> KeptSendRound(const SendResult& result, HistoryRound round) {
    if (result.sent.empty()) return std::nullopt;
    round.kind = RoundKind::Send;
    round.keyedUs = result.keyedUs;
    round.sent = result.target;
    round.copied = result.sent;
    round.score = result.score;
    // The caller's copy may carry items, which a send round has none of.
    round.items.clear();
    round.send = KeptFigures(result.timing);
    return round;
}

}  // namespace keylark
