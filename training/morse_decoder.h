// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The send practice's decoder: reads what the learner keys from the key line's edges, with
// their times, into characters. A mark is a dot or a dash by its length against the lengths
// of the marks before it, so the dot length comes from the sending itself and follows a learner
// who speeds up or slows down; it begins at the learner's chosen speed. A space of more than two
// dots ends the character, one of more than five dots makes a word space (a longer one still
// one). A mark or a space shorter than a glitch (a quarter of a dot, and never more than 12 ms:
// a key's bounce, noise on the line) is not one: the mark is dropped, the space closed.
// Characters come out as they are completed, with the code table's letters (keying/code_table.h);
// a pattern the table does not know comes out as such. Plain C++, on the times it is given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keylark {

// What the space before a mark was read as: none (the first mark), the gap between two elements
// of a character, between two characters, or a word space.
enum class GapKind { None, Element, Character, Word };

struct DecodedMark {
    std::int64_t downUs;
    std::int64_t upUs;
    bool dash;
    GapKind gapBefore;
    bool operator==(const DecodedMark&) const = default;
};

struct DecodedSymbol {
    enum class Kind { Character, Unknown, WordSpace };
    Kind kind;
    // The character (Character), U+FFFD (Unknown), a blank (WordSpace).
    char32_t character;
    std::string elements;  // the dots and dashes, for a character and an unknown pattern
    std::int64_t atUs;     // when it was completed (the space became long enough)
    bool operator==(const DecodedSymbol&) const = default;
};

// What a decoded symbol looks like in the text shown: the character, a blank, or an unknown
// pattern in brackets with its dots and dashes ("[.-.-.-.-]"). UTF-8.
std::string ShownText(const DecodedSymbol& symbol);

class MorseDecoder {
  public:
    // `wpm`: the speed the dot length starts from. `preferred`: where the table gives one pattern
    // to several characters, one of these (the target's) is read; else the lowest code.
    explicit MorseDecoder(double wpm = 20, std::u32string_view preferred = {});

    void KeyDown(std::int64_t atUs);
    void KeyUp(std::int64_t atUs);
    // Completes what the space up to `nowUs` completes.
    void AdvanceTo(std::int64_t nowUs);
    // When the space will complete a character or a word space [µs]; -1 when nothing waits.
    std::int64_t NextDueUs() const;
    // The symbols completed since the last call.
    std::vector<DecodedSymbol> TakeSymbols();
    // Ends the sending at `nowUs`: the character being keyed is completed now.
    void Finish(std::int64_t nowUs);

    // The dot length as estimated now [µs], and the dash length.
    double DotUs() const { return dotUs_; }
    double DashUs() const { return dashUs_; }
    // Every mark taken, in order, as it was read.
    const std::vector<DecodedMark>& Marks() const { return marks_; }

  private:
    struct Estimate {
        double dot;
        double dash;
    };
    double GlitchUs() const;
    double UnitUs() const;
    void TakeMark(std::int64_t downUs, std::int64_t upUs);
    void CompleteCharacter(std::int64_t atUs);
    char32_t Read(const std::string& elements) const;

    std::u32string preferred_;
    double dotUs_;
    double dashUs_;
    bool down_ = false;
    std::int64_t downUs_ = 0;
    std::int64_t upUs_ = -1;  // the end of the last mark taken; -1 before any
    std::string pattern_;     // the character being keyed
    bool wordOpen_ = false;   // a character since the last word space
    bool wordEnded_ = false;  // a word space since the last mark
    Estimate before_{};       // the estimate before the last mark, while it may be reopened
    bool reopenable_ = false;
    std::vector<DecodedMark> marks_;
    std::vector<DecodedSymbol> symbols_;
};

}  // namespace keylark
