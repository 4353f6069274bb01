#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keylark {

// The code that stands for each half of a character outside U+0000..U+00FF in the 8-bit view.
// Such a character takes two positions, as it would in a double-byte code page; the code is the
// ASCII substitute control, which is not in the code table.
inline constexpr unsigned char kWideHalfCode = 0x1A;

// The practice text as the keyer counts and reads it: one 8-bit code per position, positions
// 1-based. U+0000..U+00FF keep their code (so å, æ, ø are 229, 230, 248), a line break is CR LF
// (two positions) and any other character takes two positions of kWideHalfCode.
class Text8 {
  public:
    explicit Text8(std::u32string_view text);

    std::int32_t Length() const { return static_cast<std::int32_t>(codes_.size()); }
    // The code at a 1-based position; 0 when the position is outside the text.
    unsigned char CodeAt(std::int32_t position) const;
    // The character at a position, for display and speech: the code's own character (CR or LF
    // for the halves of a line break), the whole character for either half of a wide one; empty
    // outside the text and for code 0.
    std::u32string CharAt(std::int32_t position) const;
    // The 8-bit image of the whole text.
    const std::string& Codes() const { return codes_; }

  private:
    std::u32string text_;
    std::string codes_;
    std::vector<std::size_t> source_;  // for each position, the index of its character in text_
};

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
