// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/morse_decoder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "keying/code_table.h"

namespace keylark {
namespace {

// The estimate follows each mark by half of the difference; the other kind's by a quarter, so
// that the dash length keeps up with a learner who sends only dots for a while (and the other
// way round), at the ratio the sending has shown.
constexpr double kFollow = 0.5;
constexpr double kFollowOther = 0.25;
constexpr double kLongestGlitchUs = 12'000;

// The table read backwards: a pattern, and the codes that have it, lowest first.
const std::map<std::string, std::vector<unsigned char>, std::less<>>& Patterns() {
    static const auto patterns = [] {
        std::map<std::string, std::vector<unsigned char>, std::less<>> map;
        // Counting upwards puts the lowest code first in each list, which Read relies on when it
        // takes the front.
        for (int code = 0; code < 256; ++code) {
            const CodeEntry& entry = LookUpCode(static_cast<unsigned char>(code));
            if (entry.kind == EntryKind::Elements) {
                map[std::string(entry.elements)].push_back(static_cast<unsigned char>(code));
            }
        }
        return map;
    }();
    return patterns;
}

// Writes at most three bytes, so `c` must lie below 0x10000; the table's codes (up to 255) and
// U+FFFD do.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string ShownText(const DecodedSymbol& symbol) {
    switch (symbol.kind) {
        case DecodedSymbol::Kind::WordSpace:
            return " ";
        case DecodedSymbol::Kind::Unknown:
            return "[" + symbol.elements + "]";
        case DecodedSymbol::Kind::Character:
            break;
    }
    std::string out;
    AppendUtf8(out, symbol.character);
    return out;
}

MorseDecoder::MorseDecoder(double wpm, std::u32string_view preferred) : preferred_(preferred) {
    // NaN would pass through the clamp below and spoil every later estimate.
    if (!std::isfinite(wpm) || wpm <= 0) wpm = 20;
    // 20 wpm gives a dot of 60,000 µs and a dash of 180,000 µs.
    dotUs_ = 1'200'000.0 / std::clamp(wpm, 2.0, 100.0);
    dashUs_ = 3 * dotUs_;
    for (char32_t& c : preferred_) {
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    }
}

double MorseDecoder::GlitchUs() const {
    // With a dot of 60 ms a quarter is 15 ms, so the limit of 12 ms holds; with one of 40 ms it is
    // 10 ms.
    return std::min(kLongestGlitchUs, dotUs_ / 4);
}

double MorseDecoder::UnitUs() const {
    // Dots and dashes both have a say: a dot of 60 ms and a dash of 210 ms give (60 + 70) / 2 = 65
    // ms.
    return (dotUs_ + dashUs_ / 3) / 2;
}

void MorseDecoder::KeyDown(std::int64_t atUs) {
    if (down_) return;
    // Has to come before down_ is set, because nothing falls due while the key is down and the
    // space just ended would complete nothing.
    AdvanceTo(atUs);
    down_ = true;
    if (reopenable_ && upUs_ >= 0 && static_cast<double>(atUs - upUs_) < GlitchUs()) {
        // The space was a bounce: the last mark goes on.
        downUs_ = marks_.back().downUs;
        // Takes back the mark, its element and its pull on the estimate, so that KeyUp can measure
        // the joined mark from its first edge.
        marks_.pop_back();
        pattern_.pop_back();
        dotUs_ = before_.dot;
        dashUs_ = before_.dash;
        reopenable_ = false;
        return;
    }
    downUs_ = atUs;
}

void MorseDecoder::KeyUp(std::int64_t atUs) {
    if (!down_) return;
    down_ = false;
    atUs = std::max(atUs, downUs_);
    // upUs_ stays as it was, so the space goes on counting from the last real mark.
    if (static_cast<double>(atUs - downUs_) < GlitchUs()) return;  // noise, not a mark
    TakeMark(downUs_, atUs);
}

void MorseDecoder::TakeMark(std::int64_t downUs, std::int64_t upUs) {
    const double length = static_cast<double>(upUs - downUs);
    // The limit is the geometric mean, the same factor away from both lengths: about 104 ms for 60
    // and 180 ms.
    const bool dash = length > std::sqrt(dotUs_ * dashUs_);
    before_ = {dotUs_, dashUs_};
    // Taken before either length moves. From 60 and 180 ms, a dash of 240 ms moves the dash to 210
    // ms and the dot a quarter of the way to 240 / 3 = 80, to 65 ms.
    const double ratio = std::clamp(dashUs_ / dotUs_, 2.0, 5.0);
    if (dash) {
        dashUs_ += kFollow * (length - dashUs_);
        dotUs_ += kFollowOther * (length / ratio - dotUs_);
    } else {
        dotUs_ += kFollow * (length - dotUs_);
        dashUs_ += kFollowOther * (length * ratio - dashUs_);
    }
    // Reads the state the previous marks left, so it must precede the change to wordEnded_ and
    // pattern_ below.
    const GapKind gap = upUs_ < 0           ? GapKind::None
                        : !pattern_.empty() ? GapKind::Element
                        : wordEnded_        ? GapKind::Word
                                            : GapKind::Character;
    wordEnded_ = false;
    marks_.push_back({downUs, upUs, dash, gap});
    pattern_ += dash ? '-' : '.';
    upUs_ = upUs;
    reopenable_ = true;
}

char32_t MorseDecoder::Read(const std::string& elements) const {
    const auto& patterns = Patterns();
    const auto found = patterns.find(elements);
    if (found == patterns.end()) return U'\uFFFD';
    for (unsigned char code : found->second) {
        if (preferred_.find(static_cast<char32_t>(code)) != std::u32string::npos) return code;
    }
    return found->second.front();
}

void MorseDecoder::CompleteCharacter(std::int64_t atUs) {
    const char32_t c = Read(pattern_);
    symbols_.push_back(
        {c == U'\uFFFD' ? DecodedSymbol::Kind::Unknown : DecodedSymbol::Kind::Character, c,
         pattern_, atUs});
    pattern_.clear();
    wordOpen_ = true;
    // The character is out now, so a later bounce can no longer reopen its last mark.
    reopenable_ = false;
}

// Symbols carry the time they fell due, not `nowUs`, so calling this seldom or often gives the
// same times. The call to itself goes one level deep, as the pattern is empty by then.
void MorseDecoder::AdvanceTo(std::int64_t nowUs) {
    const std::int64_t due = NextDueUs();
    if (due < 0 || nowUs < due) return;
    if (!pattern_.empty()) {
        CompleteCharacter(due);
        AdvanceTo(nowUs);  // the word space may be due as well
        return;
    }
    symbols_.push_back({DecodedSymbol::Kind::WordSpace, U' ', {}, due});
    wordOpen_ = false;
    wordEnded_ = true;
}

std::int64_t MorseDecoder::NextDueUs() const {
    if (down_ || upUs_ < 0) return -1;
    // Both limits count from the end of the last mark. They lie between the standard spaces of 1,
    // 3 and 7 dots: with a unit of 60 ms, a character ends after 120 ms and a word after 300 ms.
    if (!pattern_.empty()) return upUs_ + static_cast<std::int64_t>(std::ceil(2 * UnitUs()));
    if (wordOpen_) return upUs_ + static_cast<std::int64_t>(std::ceil(5 * UnitUs()));
    return -1;
}

void MorseDecoder::Finish(std::int64_t nowUs) {
    AdvanceTo(nowUs);
    // A key still held ends its mark here, and that mark then belongs to the character completed
    // below.
    if (down_) KeyUp(nowUs);
    if (!pattern_.empty()) CompleteCharacter(std::max(nowUs, upUs_));
}

std::vector<DecodedSymbol> MorseDecoder::TakeSymbols() {
    std::vector<DecodedSymbol> symbols;
    symbols.swap(symbols_);
    return symbols;
}

}  // namespace keylark
