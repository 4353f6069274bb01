// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/text_wrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keylark {
namespace {

// Only the pair CR LF ends a line. A lone CR or LF is measured as an ordinary character from the
// width table.
bool IsBreakAt(const std::string& codes, std::size_t i) {
    return codes[i] == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n';
}

bool IsBlank(unsigned char code) {
    return code == ' ' || code == '\t';
}

// The few line-breaking classes that decide a break where no blank stands.
enum class BreakClass { Other, Ideograph, Opening, Closing, Hyphen, Combining };

// The switch has to come first: some of its punctuation lies inside the ideograph ranges below
// (0x3002 in 0x2E80..0xA4CF, 0xFF08 in 0xFF00..0xFFEF) and would otherwise allow a break on either
// side.
BreakClass ClassOf(char32_t c) {
    switch (c) {
        case U'(':
        case U'[':
        case U'{':
        case 0x3008:
        case 0x300A:
        case 0x300C:
        case 0x300E:
        case 0x3010:
        case 0x3014:
        case 0xFF08:
        case 0xFF3B:
        case 0xFF5B:
            return BreakClass::Opening;
        case U')':
        case U']':
        case U'}':
        case U',':
        case U'.':
        case U';':
        case U':':
        case U'!':
        case U'?':
        case 0x3001:
        case 0x3002:
        case 0x3009:
        case 0x300B:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x3015:
        case 0xFF01:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
        case 0xFF3D:
        case 0xFF5D:
            return BreakClass::Closing;
        case U'-':
            return BreakClass::Hyphen;
        default:
            break;
    }
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7) ||
        (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
        (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
        (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D) {
        return BreakClass::Combining;
    }
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1F300 && c <= 0x1FAFF) ||
        (c >= 0x20000 && c <= 0x3FFFD)) {
        return BreakClass::Ideograph;
    }
    return BreakClass::Other;
}

// Whether a line may break between two characters with no blank between them.
bool BreakBetween(BreakClass before, BreakClass after) {
    // The prohibitions are tested before the permissions, so they win: an ideograph followed by
    // 0x3002 stays together although its class alone would allow a break.
    if (after == BreakClass::Closing || after == BreakClass::Combining ||
        before == BreakClass::Opening) {
        return false;
    }
    return before == BreakClass::Ideograph || after == BreakClass::Ideograph ||
           (before == BreakClass::Closing && after == BreakClass::Opening) ||
           (before == BreakClass::Hyphen && after == BreakClass::Other);
}

}  // namespace

double TextWrap::WideWidth(char32_t c) const {
    if (!widths_.wide) return widths_.code[kWideHalfCode];
    if (c >= 0x10000) return widths_.wide(c);
    // The table of 65536 entries is allocated when the first such character is measured.
    // Characters from 0x10000 up are not cached and are asked for each time.
    if (wideWidths_.empty()) wideWidths_.assign(0x10000, -1.0F);
    float& w = wideWidths_[c];
    // The first call returns the rounded float too, so a character measures the same on later
    // calls.
    if (w < 0) w = static_cast<float>(widths_.wide(c));
    return w;
}

// Sets *codes to how many codes the character takes: 2 for a wide one, otherwise 1. Offsets here
// count from 0, while CharAt() and Wide::first count from 1, hence the i + 1.
double TextWrap::Advance(const Text8& text, std::int32_t i, double x, std::int32_t* codes) const {
    const auto code = static_cast<unsigned char>(text.Codes()[static_cast<std::size_t>(i)]);
    *codes = 1;
    if (code == '\t') {
        const double stop = widths_.tabStop > 0 ? widths_.tabStop : 1;
        // With a stop of 80, a tab at x = 100 advances 60 to reach 160; one standing exactly at 80
        // advances a full 80, never 0.
        return (std::floor(x / stop) + 1) * stop - x;
    }
    if (code == kWideHalfCode) {
        const std::u32string c = text.CharAt(i + 1);
        if (!c.empty() && c[0] != kWideHalfCode) {
            *codes = 2;
            return WideWidth(c[0]);
        }
    }
    return widths_.code[code];
}

std::int32_t TextWrap::NextStart(const Text8& text, std::int32_t start) const {
    const std::string& codes = text.Codes();
    const std::vector<Text8::Wide>& wide = text.WideCharacters();
    // Finds the first wide character at or after the line's start; w then moves along with i, so
    // no further search is needed on this line.
    auto w = std::lower_bound(wide.begin(), wide.end(), start + 1,
                              [](const Text8::Wide& c, std::int32_t p) { return c.first < p; });
    const std::int32_t n = text.Length();
    double x = 0;
    std::int32_t breakAt = -1;  // where the line could break last (the next line's start)
    BreakClass before = BreakClass::Other;
    std::int32_t base = start;  // where the last character that is not a mark starts
    bool afterBlank = false;
    for (std::int32_t i = start; i < n;) {
        const auto code = static_cast<unsigned char>(codes[static_cast<std::size_t>(i)]);
        // A text that ends in CR LF returns its length here, which gives an empty last line.
        if (IsBreakAt(codes, static_cast<std::size_t>(i))) return i + 2;
        // Blanks add to x but are not tested against the width. With a width of 100 and codes of
        // 10, nine letters and two blanks reach 110; the next letter then overflows and the line
        // breaks at offset 11, after the blanks.
        if (IsBlank(code)) {  // blanks may run past the edge
            std::int32_t len = 1;
            x += Advance(text, i, x, &len);
            i += len;
            breakAt = i;
            afterBlank = true;
            continue;
        }
        double width = 0;
        std::int32_t len = 1;
        char32_t c = code;
        if (code == kWideHalfCode && w != wide.end() && w->first == i + 1) {
            c = w->second;
            width = WideWidth(c);
            len = 2;
            ++w;
        } else {
            width = widths_.code[code];
        }
        const BreakClass now = ClassOf(c);
        if (i > start && !afterBlank && BreakBetween(before, now)) breakAt = i;
        // The first character is accepted however wide it is. Without i > start, a box narrower
        // than one character would return the same start again and Reset() would not end.
        if (x + width > width_ && i > start) {
            if (breakAt > start) return breakAt;
            // A word wider than the line breaks anywhere, but not between a mark and its base.
            return now == BreakClass::Combining && base > start ? base : i;
        }
        if (now != BreakClass::Combining) {
            before = now;  // a mark goes with its base
            base = i;
        }
        x += width;
        i += len;
        afterBlank = false;
    }
    return -1;
}

void TextWrap::Reset(const Text8& text, double width, CharacterWidths widths) {
    width_ = width;
    widths_ = std::move(widths);
    wideWidths_.clear();
    seams_.clear();
    roughFrom_ = roughTo_ = -1;
    starts_.assign(1, 0);
    for (std::int32_t s = 0; (s = NextStart(text, s)) >= 0;) starts_.push_back(s);
}

// The text is already edited but starts_ is still the old list. LineOf(at) is valid all the same,
// because starts up to `at` do not move.
void TextWrap::Edited(const Text8& text, std::int32_t at, std::int32_t removed,
                      std::int32_t inserted, std::int32_t maxLines) {
    // An edit can pull a word back onto the line before; two lines back covers a word that the
    // lines before broke anywhere.
    Rewrap(text, std::max(0, LineOf(at) - 2), at, removed, inserted, maxLines);
}

// Re-wraps as for an empty edit at the seam. The line budget may leave a new seam further on, so
// callers repeat this until it returns true.
bool TextWrap::Settle(const Text8& text, std::int32_t maxLines) {
    if (seams_.empty()) return true;
    const std::int32_t seam = seams_.front();
    Rewrap(text, LineOf(seam), seam, 0, 0, maxLines);
    return seams_.empty();
}

void TextWrap::Provisional(const Text8& text, std::int32_t from, std::int32_t to,
                           std::vector<std::int32_t>& fresh) const {
    // As many codes as fit when each is as wide as the widest (a wide character, two codes, is
    // seldom wider than two of them; a line that is, is only drawn past the edge until settled).
    // A tab is a blank, which may run past the edge.
    double widest = 1;
    for (std::size_t c = 0; c < widths_.code.size(); ++c) {
        if (c != '\t') widest = std::max(widest, widths_.code[c]);
    }
    const auto run = static_cast<std::int32_t>(std::max(1.0, std::floor(width_ / widest)));
    const std::string& codes = text.Codes();
    for (std::int32_t p = from; p < to;) {
        const void* lf = std::memchr(codes.data() + p, '\n', static_cast<std::size_t>(to - p));
        // A LF is always the second half of a CR LF.
        const std::int32_t end =
            lf ? static_cast<std::int32_t>(static_cast<const char*>(lf) - codes.data()) - 1 : to;
        for (;;) {
            std::int32_t q = std::min(p + run, end);
            // A tab ends its line (it may run past the edge, as blanks do).
            if (const void* tab =
                    std::memchr(codes.data() + p, '\t', static_cast<std::size_t>(q - p))) {
                q = static_cast<std::int32_t>(static_cast<const char*>(tab) - codes.data()) + 1;
            }
            // Not between the halves of a wide character: before it, or after it when it is alone.
            if (q < end && !text.IsBoundary(q)) q += q - 1 > p ? -1 : 1;
            if (q >= end) break;
            fresh.push_back(q);
            p = q;
        }
        if (!lf) break;
        p = end + 2;
        if (p < to || p == text.Length()) fresh.push_back(p);
    }
}

void TextWrap::Rewrap(const Text8& text, std::int32_t first, std::int32_t at, std::int32_t removed,
                      std::int32_t inserted, std::int32_t maxLines) {
    const std::int32_t shift = inserted - removed;
    // The provisional lines move with the text; an edit inside them widens their range.
    if (roughTo_ >= 0) {
        if (roughFrom_ >= at + removed) {
            roughFrom_ += shift;
            roughTo_ += shift;
        } else if (roughTo_ >= at) {
            roughTo_ = std::max(roughTo_ + shift, at + inserted);
        }
    }
    const auto rough = [&](std::int32_t start) { return start > roughFrom_ && start <= roughTo_; };
    std::vector<std::int32_t> fresh;
    std::size_t rejoin = starts_.size();  // the first old line that the new lines meet again
    std::int32_t seam = -1;
    for (std::int32_t s = starts_[Index(first)];;) {
        const std::int32_t next = NextStart(text, s);
        if (next < 0) break;
        if (next < at + inserted && static_cast<std::int32_t>(fresh.size()) >= maxLines) {
            // Deep inside what was inserted: the rest of it gets provisional lines, and the old
            // lines from the edit's end on stay (the first from where it ends, a piece of an old
            // line, fits).
            seam = s;
            roughFrom_ = roughTo_ >= 0 ? std::min(roughFrom_, s) : s;
            roughTo_ = std::max(roughTo_, at + inserted);
            Provisional(text, s, at + inserted, fresh);
            auto it = std::lower_bound(starts_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                       starts_.end(), at + removed);
            // (The old line after a line break that ends what was inserted starts where the
            // provisional lines put it already.)
            while (it != starts_.end() && !fresh.empty() && *it + shift <= fresh.back()) ++it;
            rejoin = static_cast<std::size_t>(it - starts_.begin());
            const std::int32_t end = at + inserted;
            if (end < text.Length() && (fresh.empty() || fresh.back() < end) &&
                (it == starts_.end() || *it + shift != end)) {
                fresh.push_back(end);
            }
            break;
        }
        if (next >= at + inserted) {
            const std::int32_t old = next - shift;
            const auto it = std::lower_bound(starts_.begin(), starts_.end(), old);
            if (old >= at + removed && it != starts_.end() && *it == old && !rough(next)) {
                rejoin = static_cast<std::size_t>(it - starts_.begin());
                break;
            }
            if (static_cast<std::int32_t>(fresh.size()) >= maxLines && s >= at + inserted) {
                // Enough for now: the line from s ends at the first old line start after it,
                // short of where this line would end, so that it fits.
                // (A provisional line that happens to end where this one does: this line is right,
                // the next is where settling goes on.)
                const auto after = std::upper_bound(starts_.begin(), starts_.end(), s - shift);
                if (after != starts_.end() && *after >= at + removed && *after + shift <= next) {
                    rejoin = static_cast<std::size_t>(after - starts_.begin());
                    seam = *after + shift == next ? next : s;
                    break;
                }
            }
        }
        fresh.push_back(next);
        s = next;
    }
    // Provisional lines re-wrapped are gone.
    if (roughTo_ >= 0) {
        if (seam >= 0 && seam >= roughFrom_ && seam < roughTo_) {
            roughFrom_ = seam;
        } else if (!fresh.empty() && fresh.back() >= roughTo_) {
            roughFrom_ = roughTo_ = -1;
        }
    }
    // The seams in what was re-wrapped are gone; those after it move with the text.
    const std::int32_t from = starts_[Index(first)];
    const bool tailKept = rejoin < starts_.size();
    const std::int32_t oldEnd = tailKept ? starts_[rejoin] : 0;
    std::vector<std::int32_t> seams;
    for (std::int32_t s : seams_) {
        if (s < from) {
            seams.push_back(s);
        } else if (tailKept && s >= oldEnd) {
            seams.push_back(s + shift);
        }
    }
    if (seam >= 0) seams.push_back(seam);
    std::sort(seams.begin(), seams.end());
    seams_ = std::move(seams);

    std::vector<std::int32_t> tail(starts_.begin() + static_cast<std::ptrdiff_t>(rejoin),
                                   starts_.end());
    for (std::int32_t& s : tail) s += shift;
    starts_.resize(Index(first) + 1);
    starts_.insert(starts_.end(), fresh.begin(), fresh.end());
    starts_.insert(starts_.end(), tail.begin(), tail.end());
}

std::int32_t TextWrap::LineEnd(const Text8& text, std::int32_t line) const {
    std::int32_t end = line + 1 < LineCount() ? starts_[Index(line) + 1] : text.Length();
    const std::string& codes = text.Codes();
    // The bound matters for an empty line after a break: without it, the CR LF of the line before
    // would be taken off and the end would fall before the start.
    if (end - 2 >= LineStart(line) && IsBreakAt(codes, static_cast<std::size_t>(end - 2))) end -= 2;
    return end;
}

std::int32_t TextWrap::LineOf(std::int32_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::int32_t>(it - starts_.begin()) - 1;
}

// Adds up from the line's start because a tab's width depends on where it begins. An offset
// between the two codes of a wide character gives the position after it.
double TextWrap::X(const Text8& text, std::int32_t line, std::int32_t offset) const {
    double x = 0;
    for (std::int32_t i = LineStart(line); i < offset;) {
        std::int32_t len = 1;
        x += Advance(text, i, x, &len);
        i += len;
    }
    return x;
}

// The byte at `at` is not searched: if the LF is at at - 1, the result is `at` itself. `at` must
// not exceed the size of codes.
std::int32_t WrittenLineStart(std::string_view codes, std::int32_t at) {
    // Back a block at a time: memrchr() stops at the break it finds, but a sanitizer build
    // checks every byte of the range it is given.
    constexpr std::int32_t kBlock = 4096;  // [codes]
    while (at > 0) {
        const std::int32_t from = std::max(0, at - kBlock);
        const void* lf = memrchr(codes.data() + from, '\n', static_cast<std::size_t>(at - from));
        if (lf != nullptr) {
            return static_cast<std::int32_t>(static_cast<const char*>(lf) - codes.data()) + 1;
        }
        at = from;
    }
    return 0;
}

}  // namespace keylark
