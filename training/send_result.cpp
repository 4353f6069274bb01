// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/send_result.h"

namespace keylark {

std::u32string SentText(const std::vector<DecodedSymbol>& symbols) {
    std::u32string text;
    for (const DecodedSymbol& s : symbols) text += s.character;
    return text;
}

SendResult JudgeSending(std::u32string_view target, const std::vector<DecodedSymbol>& symbols,
                        const std::vector<DecodedMark>& marks) {
    SendResult r;
    r.target = target;
    r.sent = SentText(symbols);
    r.alignment = AlignCopy(r.target, r.sent);
    r.score = ScoreCopy(r.alignment);
    r.timing = JudgeTiming(marks);
    return r;
}

}  // namespace keylark
