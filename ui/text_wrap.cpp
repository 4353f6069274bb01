#include "ui/text_wrap.h"

#include <algorithm>
#include <cmath>

namespace keylark {
namespace {

bool IsBreakAt(const std::string& codes, std::size_t i) {
    return codes[i] == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n';
}

bool IsBlank(unsigned char code) {
    return code == ' ' || code == '\t';
}

}  // namespace

double TextWrap::Advance(const Text8& text, std::int32_t i, double x, std::int32_t* codes) const {
    const auto code = static_cast<unsigned char>(text.Codes()[static_cast<std::size_t>(i)]);
    *codes = 1;
    if (code == '\t') {
        const double stop = widths_.tabStop > 0 ? widths_.tabStop : 1;
        return (std::floor(x / stop) + 1) * stop - x;
    }
    if (code == kWideHalfCode) {
        const std::u32string c = text.CharAt(i + 1);
        if (!c.empty() && c[0] != kWideHalfCode) {
            *codes = 2;
            return widths_.wide ? widths_.wide(c[0]) : widths_.code[kWideHalfCode];
        }
    }
    return widths_.code[code];
}

std::int32_t TextWrap::NextStart(const Text8& text, std::int32_t start) const {
    const std::string& codes = text.Codes();
    const std::int32_t n = text.Length();
    double x = 0;
    std::int32_t afterBlanks = -1;  // where the line could break: after the last run of blanks
    for (std::int32_t i = start; i < n;) {
        if (IsBreakAt(codes, static_cast<std::size_t>(i))) return i + 2;
        std::int32_t len = 1;
        const double w = Advance(text, i, x, &len);
        const auto code = static_cast<unsigned char>(codes[static_cast<std::size_t>(i)]);
        if (IsBlank(code)) {  // blanks may run past the edge
            x += w;
            i += len;
            afterBlanks = i;
            continue;
        }
        if (x + w > width_ && i > start) return afterBlanks > start ? afterBlanks : i;
        x += w;
        i += len;
        // A wide character (an ideograph) may end a line of its own accord.
        if (len == 2) afterBlanks = i;
    }
    return -1;
}

void TextWrap::Reset(const Text8& text, double width, CharacterWidths widths) {
    width_ = width;
    widths_ = std::move(widths);
    starts_.assign(1, 0);
    for (std::int32_t s = 0; (s = NextStart(text, s)) >= 0;) starts_.push_back(s);
}

void TextWrap::Edited(const Text8& text, std::int32_t at, std::int32_t removed,
                      std::int32_t inserted) {
    const std::int32_t shift = inserted - removed;
    // An edit can pull a word back onto the line before; two lines back covers a word that the
    // lines before broke anywhere.
    const std::int32_t first = std::max(0, LineOf(at) - 2);
    std::vector<std::int32_t> fresh;
    std::size_t rejoin = starts_.size();  // the first old line that the new lines meet again
    for (std::int32_t s = starts_[Index(first)]; (s = NextStart(text, s)) >= 0;) {
        if (s >= at + inserted) {
            const std::int32_t old = s - shift;
            const auto it = std::lower_bound(starts_.begin(), starts_.end(), old);
            if (old >= at + removed && it != starts_.end() && *it == old) {
                rejoin = static_cast<std::size_t>(it - starts_.begin());
                break;
            }
        }
        fresh.push_back(s);
    }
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
    if (end - 2 >= LineStart(line) && IsBreakAt(codes, static_cast<std::size_t>(end - 2))) end -= 2;
    return end;
}

std::int32_t TextWrap::LineOf(std::int32_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::int32_t>(it - starts_.begin()) - 1;
}

double TextWrap::X(const Text8& text, std::int32_t line, std::int32_t offset) const {
    double x = 0;
    for (std::int32_t i = LineStart(line); i < offset;) {
        std::int32_t len = 1;
        x += Advance(text, i, x, &len);
        i += len;
    }
    return x;
}

std::int32_t TextWrap::OffsetAt(const Text8& text, std::int32_t line, double x) const {
    const std::int32_t end = LineEnd(text, line);
    double at = 0;
    std::int32_t i = LineStart(line);
    while (i < end) {
        std::int32_t len = 1;
        const double w = Advance(text, i, at, &len);
        if (x < at + w / 2) break;
        at += w;
        i += len;
    }
    // Where the text wraps, the line's end is the next line's start: stay before the line's
    // last character (the blank it wrapped after, as a rule).
    if (i == end && line + 1 < LineCount() && end == LineStart(line + 1) && i > LineStart(line)) {
        do {
            --i;
        } while (i > LineStart(line) && !text.IsBoundary(i));
    }
    return i;
}

}  // namespace keylark
