// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/text8.h"

#include <algorithm>
#include <iterator>

namespace keylark {
namespace {

// Turns Unicode text into a string of 8-bit codes and back, and also converts UTF-8 and lowercases
// text. Three members move together: codes_ holds the codes, wide_ the characters above U+00FF in
// order of position, and capitals_ the number of capitals, so code that writes one must keep the
// others in step. Text enters through Add, Append or Build, and Replace splices in a piece made by
// one of them. TextOf, AfterUtf16 and CharAt consult wide_ to tell half of a wide character from a
// plain character that has the same code.
bool IsLineBreak(char32_t c) {
    return c == U'\n' || c == U'\u2028' || c == U'\u2029';
}

}  // namespace

// Takes one character from the UTF-16 constructor. The caller looks ahead and passes `crBeforeLf`,
// because a CR alone does not show whether a LF follows. A CR passed with false stays in the text
// as a single code.
void Text8::Add(char32_t c, bool crBeforeLf) {
    if (crBeforeLf) {
        return;  // the CR of a CR LF: the LF that follows adds the line break
    } else if (IsLineBreak(c)) {
        codes_ += "\r\n";
    } else if (c <= 0xFF) {
        codes_ += static_cast<char>(c);
        if (IsCapital(c)) ++capitals_;
    } else {
        // Recorded before the two codes go in: with 4 codes present, Length() + 1 gives 5, the
        // 1-based position of the first half.
        wide_.emplace_back(Length() + 1, c);
        codes_ += static_cast<char>(kWideHalfCode);
        codes_ += static_cast<char>(kWideHalfCode);
    }
}

Text8::Text8(std::u32string_view text) {
    codes_.reserve(text.size());
    Append(text);
}

// Works in two passes that must follow the same rules: the first sums the codes, the second writes
// them through a raw pointer. If only one pass is changed, the writes run past the end or leave
// zero codes behind.
void Text8::Append(std::u32string_view text) {
    // The codes' length first, then every code written in place: a pasted book or a long
    // received line goes in with one allocation and one pass of writing.
    std::size_t length = codes_.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        // U+2028 and U+2029 lie above 0xFF, so they count two here, which matches the CR LF
        // written for them below. An 'a', a LF and U+4E2D come to 1 + 2 + 2 = 5 codes.
        length += c <= 0xFF && c != U'\n' ? 1 : 2;
    }
    std::size_t at = codes_.size();
    codes_.resize(length);
    char* out = codes_.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        // Tested before the comparison with 0xFF: a LF would pass that one too and be written as
        // one code where two were counted.
        if (IsLineBreak(c)) {
            out[at++] = '\r';
            out[at++] = '\n';
        } else if (c <= 0xFF) {
            out[at++] = static_cast<char>(c);
            capitals_ += IsCapital(c);
        } else {
            wide_.emplace_back(static_cast<std::int32_t>(at) + 1, c);
            out[at++] = static_cast<char>(kWideHalfCode);
            out[at++] = static_cast<char>(kWideHalfCode);
        }
    }
}

Text8::Text8(std::u16string_view utf16) {
    codes_.reserve(utf16.size());
    const auto at = [&](std::size_t i, std::size_t* units) -> char32_t {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            *units = 2;
            // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{utf16[i + 1]} - 0xDC00);
        }
        *units = 1;
        return u;
    };
    for (std::size_t i = 0; i < utf16.size();) {
        std::size_t units = 1;
        const char32_t c = at(i, &units);
        Add(c, c == U'\r' && i + 1 < utf16.size() && utf16[i + 1] == u'\n');
        i += units;
    }
}

// Asks `at` for each character twice, once to measure and once to write, so it must answer the
// same both times. Writing starts at index 0, so the view must be empty beforehand. Line breaks
// must arrive as LF: a U+2028 passed on as it is would be stored as a wide character.
template <typename At>
void Text8::Build(std::size_t n, const At& at) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < n;) {
        // Preset to 1, so `at` has to set it only where a character takes two units; some branches
        // of the callers' lambdas rely on this.
        std::size_t units = 1;
        const char32_t c = at(i, &units);
        length += c <= 0xFF && c != U'\n' ? 1 : 2;
        i += units;
    }
    codes_.resize(length);
    char* out = codes_.data();
    std::size_t k = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t units = 1;
        const char32_t c = at(i, &units);
        if (c == U'\n') {
            out[k++] = '\r';
            out[k++] = '\n';
        } else if (c <= 0xFF) {
            out[k++] = static_cast<char>(c);
            capitals_ += IsCapital(c);
        } else {
            wide_.emplace_back(static_cast<std::int32_t>(k) + 1, c);
            out[k++] = static_cast<char>(kWideHalfCode);
            out[k++] = static_cast<char>(kWideHalfCode);
        }
        i += units;
    }
}

Text8 Text8::FromPlainText(std::u16string_view utf16) {
    Text8 text;
    text.Build(utf16.size(), [&](std::size_t i, std::size_t* units) -> char32_t {
        const char16_t u = utf16[i];
        // Past the end a zero serves as the next unit. It is neither a LF nor a low surrogate, so
        // a CR or a high surrogate at the end takes one unit.
        const char16_t next = i + 1 < utf16.size() ? utf16[i + 1] : u'\0';
        if (u == u'\r') {
            *units = next == u'\n' ? 2 : 1;
            return U'\n';
        }
        if (u == u'\u2028' || u == u'\u2029') return U'\n';
        if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            *units = 2;
            return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{next} - 0xDC00);
        }
        return u;
    });
    return text;
}

Text8 Text8::FromBytes(std::string_view codes) {
    Text8 text;
    text.Build(codes.size(), [&](std::size_t i, std::size_t* units) -> char32_t {
        // Converted through unsigned char because plain char may be signed; the byte 0xE5 must
        // become 229, not a huge char32_t. A byte equal to kWideHalfCode gets no entry in wide_
        // and so reads back as itself.
        const auto b = static_cast<unsigned char>(codes[i]);
        if (b == '\r') {
            *units = i + 1 < codes.size() && codes[i + 1] == '\n' ? 2 : 1;
            return U'\n';
        }
        return b;
    });
    return text;
}

// A binary search, so it depends on wide_ staying sorted by position.
std::vector<Text8::Wide>::const_iterator Text8::WideFrom(std::int32_t position) const {
    return std::lower_bound(wide_.begin(), wide_.end(), position,
                            [](const Wide& w, std::int32_t p) { return w.first < p; });
}

void Text8::Replace(std::int32_t at, std::int32_t count, std::u32string_view text) {
    Replace(at, count, Text8(text));
}

void Text8::Replace(std::int32_t at, std::int32_t count, Text8 piece) {
    const auto from = static_cast<std::size_t>(at);
    const auto n = static_cast<std::size_t>(count);
    // The capitals that go are counted while the old codes are still in place.
    for (std::size_t i = from; i < from + n; ++i) {
        if (IsCapital(static_cast<unsigned char>(codes_[i]))) --capitals_;
    }
    capitals_ += piece.capitals_;
    const std::int32_t shift = piece.Length() - count;
    // The wide characters of the replaced codes go, those after them move by the change in
    // length, and the inserted ones come in between.
    auto first = wide_.begin() + (WideFrom(at + 1) - wide_.cbegin());
    // Offsets are 0-based and positions 1-based, hence the + 1: the replaced codes hold positions
    // at + 1 to at + count.
    auto last = wide_.begin() + (WideFrom(at + count + 1) - wide_.cbegin());
    // Replacing 1 code by 3 gives a shift of 2, so a later wide character at position 5 moves to
    // 7. This must precede the erase, which invalidates `last`.
    for (auto it = last; it != wide_.end(); ++it) it->first += shift;
    // The piece counts from 1, so adding `at` puts its first code at position at + 1.
    for (Wide& w : piece.wide_) w.first += at;
    first = wide_.erase(first, last);
    wide_.insert(first, piece.wide_.begin(), piece.wide_.end());
    codes_.replace(from, n, piece.codes_);
}

std::u32string Text8::TextOf(std::int32_t from, std::int32_t to) const {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(to - from));
    // Searched once, then advanced in step with i. A code equal to kWideHalfCode without an entry
    // at i + 1 is a character of its own and falls to the last branch.
    auto wide = WideFrom(from + 1);
    for (std::int32_t i = from; i < to; ++i) {
        const auto code = static_cast<unsigned char>(codes_[static_cast<std::size_t>(i)]);
        if (code == '\r' && i + 1 < to && codes_[static_cast<std::size_t>(i) + 1] == '\n') {
            out += U'\n';
            ++i;
        } else if (code == kWideHalfCode && wide != wide_.end() && wide->first == i + 1) {
            out += wide->second;
            ++wide;
            ++i;
        } else {
            out += static_cast<char32_t>(code);
        }
    }
    return out;
}

std::int64_t Text8::Utf16Length(std::int32_t from, std::int32_t to) const {
    // Every code is a unit but the LF of a line break and the second half of a wide character;
    // a wide character beyond U+FFFF is two.
    std::int64_t units = to - from;
    const char* codes = codes_.data();
    // Starts at 1 at the earliest, because the loop looks at the code before i.
    for (std::int32_t i = std::max(from, 1); i < to; ++i) {
        units -= codes[i] == '\n' && codes[i - 1] == '\r';
    }
    // An 'a', a line break and U+4E2D fill 5 codes; one goes for the LF and one for the second
    // half, leaving 3 units. With U+1F600 in place of U+4E2D it is 4.
    for (auto w = WideFrom(from + 1); w != wide_.end() && w->first <= to; ++w) {
        units += w->second > 0xFFFF ? 0 : -1;
    }
    return units;
}

std::int32_t Text8::AfterUtf16(std::int32_t from, std::int64_t units) const {
    const std::int32_t n = Length();
    auto wide = WideFrom(from + 1);
    std::int32_t i = from;
    while (i < n && units > 0) {
        const auto code = static_cast<unsigned char>(codes_[static_cast<std::size_t>(i)]);
        if (code == '\r' && i + 1 < n && codes_[static_cast<std::size_t>(i) + 1] == '\n') {
            i += 2;
            units -= 1;
        } else if (code == kWideHalfCode && wide != wide_.end() && wide->first == i + 1) {
            const int size = wide->second > 0xFFFF ? 2 : 1;
            // The target falls inside a surrogate pair, so the offset stays before that character:
            // 1 unit from the start of U+1F600 returns `from`.
            if (units < size) break;
            units -= size;
            i += 2;
            ++wide;
        } else {
            i += 1;
            units -= 1;
        }
    }
    return i;
}

bool Text8::IsBoundary(std::int32_t offset) const {
    // Both ends of the text are boundaries, and in an empty text they are the same offset.
    // Returning here also keeps the two index reads below in range.
    if (offset <= 0 || offset >= Length()) return offset == 0 || offset == Length();
    const auto i = static_cast<std::size_t>(offset);
    // A LF is always the second half of a line break (a lone LF becomes CR LF).
    if (codes_[i - 1] == '\r' && codes_[i] == '\n') return false;
    const auto wide = WideFrom(offset);  // a wide character whose first half is at `offset`
    return wide == wide_.end() || wide->first != offset;
}

unsigned char Text8::CodeAt(std::int32_t position) const {
    if (position < 1 || position > Length()) return 0;
    return static_cast<unsigned char>(codes_[static_cast<std::size_t>(position - 1)]);
}

std::u32string Text8::CharAt(std::int32_t position) const {
    const unsigned char code = CodeAt(position);
    if (code == 0) return {};
    if (code == kWideHalfCode) {
        // Either half of a wide character: its first position is this one or the one before.
        const auto it = std::upper_bound(
            wide_.begin(), wide_.end(), position,
            [](std::int32_t p, const std::pair<std::int32_t, char32_t>& w) { return p < w.first; });
        if (it != wide_.begin()) {
            // The last wide character starting at or before the position. One that starts at 5
            // answers for 5 and 6; at 7 the code stands for itself.
            const auto& w = *std::prev(it);
            if (position == w.first || position == w.first + 1) return std::u32string(1, w.second);
        }
    }
    return std::u32string(1, static_cast<char32_t>(code));
}

// Builds a whole view just to measure it, so the cost grows with the text.
std::int32_t Length8(std::u32string_view text) {
    return Text8(text).Length();
}

std::u32string LowercaseText(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out) {
        // In both capital ranges the small letter lies 0x20 higher: U+00C5 becomes U+00E5. The
        // number of characters does not change.
        if (IsCapital(c)) c += 0x20;
    }
    return out;
}

// Sized for one character per byte and cut down at the end, since a CR LF yields only one. Unlike
// in FromBytes, a lone CR stays a CR.
std::u32string FromCodes(std::string_view codes) {
    std::u32string out(codes.size(), U'\0');
    char32_t* to = out.data();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto b = static_cast<unsigned char>(codes[i]);
        if (b == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n') {
            *to++ = U'\n';
            ++i;
        } else {
            *to++ = static_cast<char32_t>(b);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

// The lead byte takes the top bits and each later byte six more: U+4E2D becomes E4 B8 AD.
std::string ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string FromUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        if (i + extra >= utf8.size()) {  // truncated sequence at the end
            out += U'\uFFFD';
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(utf8[i + k]);
            if ((t & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // For E4 B8 AD, c goes from 0x4 to 0x138 to 0x4E2D.
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            // Skips only the lead byte, so the byte that broke the sequence is read afresh: C3 41
            // gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out += c;
        i += extra + 1;
    }
    return out;
}

}  // namespace keylark
