// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keylark {

// The code that stands for each half of a character outside U+0000..U+00FF in the 8-bit view.
// Such a character takes two positions, as it would in a double-byte code page; the code is the
// ASCII substitute control, which is not in the code table.
inline constexpr unsigned char kWideHalfCode = 0x1A;

// The practice text as the keyer counts and reads it: one 8-bit code per position, positions
// 1-based. U+0000..U+00FF keep their code (so å, æ, ø are 229, 230, 248), a line break is CR LF
// (two positions) and any other character takes two positions of kWideHalfCode.
//
// Built once per change of the text (one byte per position, plus the characters outside
// U+0000..U+00FF), so that a step reads a position at a cost that does not grow with the text.
class Text8 {
  public:
    Text8() = default;
    explicit Text8(std::u32string_view text);
    // From UTF-16 (the text box's own form); an unpaired surrogate counts as a wide character.
    explicit Text8(std::u16string_view utf16);

    // Text from outside, in one pass however long: CR LF, a lone CR or LF and the line and
    // paragraph separators (U+2028, U+2029) each become one line break. From UTF-16 (the
    // clipboard's form; an unpaired surrogate counts as a wide character), and from 8-bit codes
    // that arrived as bytes (every other byte is its own code).
    static Text8 FromPlainText(std::u16string_view utf16);
    static Text8 FromBytes(std::string_view codes);
    // Extends the view by text added at the end (a CR LF within `text` is one line break).
    void Append(std::u32string_view text);
    // Replaces the `count` codes from the 0-based offset `at` by `text`; `at` and `at + count`
    // must lie between characters (see IsBoundary). Costs time in proportion to the text after
    // `at` (one move of its codes), not to a conversion of the whole text.
    void Replace(std::int32_t at, std::int32_t count, std::u32string_view text);
    void Replace(std::int32_t at, std::int32_t count, Text8 piece);
    // The characters of the codes [from, to) (both between characters), line breaks as '\n'.
    std::u32string TextOf(std::int32_t from, std::int32_t to) const;
    std::u32string Text() const { return TextOf(0, Length()); }
    // Whether the 0-based offset lies between two characters: not inside a line break's CR LF
    // nor between the halves of a wide character.
    bool IsBoundary(std::int32_t offset) const;

    std::int32_t Length() const { return static_cast<std::int32_t>(codes_.size()); }
    // The code at a 1-based position; 0 when the position is outside the text.
    unsigned char CodeAt(std::int32_t position) const;
    // The character at a position, for display and speech: the code's own character (CR or LF
    // for the halves of a line break), the whole character for either half of a wide one; empty
    // outside the text and for code 0.
    std::u32string CharAt(std::int32_t position) const;
    // The 8-bit image of the whole text.
    const std::string& Codes() const { return codes_; }
    // How many UTF-16 units the characters of the codes [from, to) take (both between
    // characters): a line break one, a character outside the Basic Multilingual Plane two.
    std::int64_t Utf16Length(std::int32_t from, std::int32_t to) const;
    // The offset `units` UTF-16 units after `from` (between characters); never inside a
    // character, nor past the end.
    std::int32_t AfterUtf16(std::int32_t from, std::int64_t units) const;
    // Whether LowercaseText would change the text.
    bool HasCapitals() const { return capitals_ > 0; }

    // The characters outside U+0000..U+00FF, each with the 1-based position of its first half,
    // in order (for a pass along the text that would otherwise look each one up).
    using Wide = std::pair<std::int32_t, char32_t>;
    const std::vector<Wide>& WideCharacters() const { return wide_; }

  private:
    void Add(char32_t c, bool crBeforeLf);
    // Builds the view of `n` characters, the i-th from `at(i, &units)` (a line break as '\n'),
    // in one allocation.
    template <typename At>
    void Build(std::size_t n, const At& at);
    // The first entry of wide_ whose first position is at or after the 1-based position.
    std::vector<Wide>::const_iterator WideFrom(std::int32_t position) const;

    std::string codes_;
    // The characters outside U+0000..U+00FF, each at the first of its two positions, in order.
    std::vector<Wide> wide_;
    std::int64_t capitals_ = 0;  // how many capitals the text holds
};

// Whether LowercaseText changes this character.
constexpr bool IsCapital(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// Length of the text in 8-bit positions.
std::int32_t Length8(std::u32string_view text);

// Lowercasing of the practice text: A-Z and the accented Latin-1 capitals (U+00C0..U+00DE but
// the multiplication sign) become their small letters; everything else stays.
std::u32string LowercaseText(std::u32string_view text);

// The text box text for an 8-bit image (each byte is the character with that code; CR LF and a
// lone LF become one line break). Used for text that arrives as bytes.
std::u32string FromCodes(std::string_view codes);

std::string ToUtf8(std::u32string_view text);
std::u32string FromUtf8(std::string_view utf8);

}  // namespace keylark
