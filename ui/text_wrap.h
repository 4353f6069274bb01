#pragma once

// Where the practice text box breaks its text into lines: at its line breaks, and at its width
// after blanks (a word longer than a line breaks anywhere). Kept up to date edit by edit, so
// that an edit or an appended line re-wraps the lines around it, not the whole text.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "keying/text8.h"

namespace keylark {

// How wide the characters are [px]: the 256 codes of the 8-bit view by table, the characters
// outside U+0000..U+00FF by asking. A tab reaches the next multiple of the tab stop.
struct CharacterWidths {
    std::array<double, 256> code{};
    std::function<double(char32_t)> wide;
    double tabStop = 80;
};

class TextWrap {
  public:
    // Wraps the whole text at `width` [px].
    void Reset(const Text8& text, double width, CharacterWidths widths);
    // After text.Replace(at, removed, <inserted codes>): re-wraps from a little before the edit
    // until the lines meet the old ones again.
    void Edited(const Text8& text, std::int32_t at, std::int32_t removed, std::int32_t inserted);

    std::int32_t LineCount() const { return static_cast<std::int32_t>(starts_.size()); }
    // The 0-based offset of a line's first code.
    std::int32_t LineStart(std::int32_t line) const { return starts_[Index(line)]; }
    // The offset after the line's last character, its line break (CR LF) not included.
    std::int32_t LineEnd(const Text8& text, std::int32_t line) const;
    // The line that holds an offset; an offset where the text wraps belongs to the line it starts.
    std::int32_t LineOf(std::int32_t offset) const;

    // The distance from the line's start to an offset on it [px].
    double X(const Text8& text, std::int32_t line, std::int32_t offset) const;
    // The offset on a line nearest to x [px] (between characters, never after the line break).
    std::int32_t OffsetAt(const Text8& text, std::int32_t line, double x) const;

    double Width() const { return width_; }
    const CharacterWidths& Widths() const { return widths_; }

  private:
    static std::size_t Index(std::int32_t line) { return static_cast<std::size_t>(line); }
    // The start of the line after the one that starts at `start`; -1 after the last line.
    std::int32_t NextStart(const Text8& text, std::int32_t start) const;
    // The width of the character at offset i (x is where it starts, for tabs) and its codes.
    double Advance(const Text8& text, std::int32_t i, double x, std::int32_t* codes) const;

    std::vector<std::int32_t> starts_{0};
    double width_ = 0;
    CharacterWidths widths_;
};

}  // namespace keylark
