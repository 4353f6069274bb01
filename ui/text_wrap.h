// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Where the practice text box breaks its text into lines: at its line breaks, and at its width
// after blanks, between ideographs (not before closing punctuation nor after opening
// punctuation), after a hyphen, never before a combining mark; a word longer than a line breaks
// anywhere. Kept up to date edit by edit, so that an edit or an appended line re-wraps the lines
// around it, not the whole text.
//
// Where lines break inside words (ideographs, a text without blanks) an edit moves every line
// break after it. An edit then re-wraps a bounded number of lines and leaves a seam: a line that
// ends early, where the lines after it are still the old ones (each fits and starts where it
// did). What an edit inserts beyond those lines (a pasted book, a received line of megabytes)
// gets provisional lines: each ends early too, a run of codes short enough to fit however wide
// its characters are, or at a line break, found without measuring a character. Settle() takes
// the seams away, a bounded number of lines at a time, until the lines are those a fresh wrap
// gives.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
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
    // until the lines meet the old ones again, or at most `maxLines` lines past the edit (then
    // leaving a seam).
    void Edited(const Text8& text, std::int32_t at, std::int32_t removed, std::int32_t inserted,
                std::int32_t maxLines = kAllLines);
    // Re-wraps at most about `maxLines` lines from the first seam on; true once none is left.
    bool Settle(const Text8& text, std::int32_t maxLines = kAllLines);
    bool Settled() const { return seams_.empty(); }

    static constexpr std::int32_t kAllLines = 0x7FFFFFFF;

    std::int32_t LineCount() const { return static_cast<std::int32_t>(starts_.size()); }
    // The 0-based offset of a line's first code.
    std::int32_t LineStart(std::int32_t line) const { return starts_[Index(line)]; }
    // The offset after the line's last character, its line break (CR LF) not included.
    std::int32_t LineEnd(const Text8& text, std::int32_t line) const;
    // The line that holds an offset; an offset where the text wraps belongs to the line it starts.
    std::int32_t LineOf(std::int32_t offset) const;

    // The distance from the line's start to an offset on it, as the wrap measures it [px].
    double X(const Text8& text, std::int32_t line, std::int32_t offset) const;

    double Width() const { return width_; }
    const CharacterWidths& Widths() const { return widths_; }

  private:
    static std::size_t Index(std::int32_t line) { return static_cast<std::size_t>(line); }
    // The start of the line after the one that starts at `start`; -1 after the last line.
    std::int32_t NextStart(const Text8& text, std::int32_t start) const;
    // The width of the character at offset i (x is where it starts, for tabs) and its codes.
    double Advance(const Text8& text, std::int32_t i, double x, std::int32_t* codes) const;
    // The width of a character outside U+0000..U+00FF, asked once per character.
    double WideWidth(char32_t c) const;
    // Provisional line starts after `from` up to `to` (not included) for `fresh`: at each line
    // break, and within a written line after as many codes as surely fit.
    void Provisional(const Text8& text, std::int32_t from, std::int32_t to,
                     std::vector<std::int32_t>& fresh) const;
    // Re-wraps from line `first` after an edit [at, at + removed) -> [at, at + inserted).
    void Rewrap(const Text8& text, std::int32_t first, std::int32_t at, std::int32_t removed,
                std::int32_t inserted, std::int32_t maxLines);

    std::vector<std::int32_t> starts_{0};
    std::vector<std::int32_t> seams_;  // the starts of lines that end early, in order
    // Where provisional lines may stand: the starts in (roughFrom_, roughTo_] are not those a
    // wrap gives, so a re-wrap that meets one goes on. Empty when roughTo_ < 0.
    std::int32_t roughFrom_ = -1;
    std::int32_t roughTo_ = -1;
    mutable std::vector<float> wideWidths_;  // by character below U+10000; negative: not asked
    double width_ = 0;
    CharacterWidths widths_;
};

// Where the written line that holds offset `at` of the 8-bit codes begins: after the last line
// break before `at`, or 0. Costs what it searches back, in any build (a line shown at the end of
// a text of megabytes, in each paint while a message arrives).
std::int32_t WrittenLineStart(std::string_view codes, std::int32_t at);

}  // namespace keylark
