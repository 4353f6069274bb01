// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/text_wrap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace keylark {
namespace {

// Every character 10 px wide, a wide one 20 px.
CharacterWidths TenPixels() {
    CharacterWidths w;
    w.code.fill(10);
    w.wide = [](char32_t) { return 20.0; };
    w.tabStop = 40;
    return w;
}

std::vector<std::u32string> Lines(const Text8& text, const TextWrap& wrap) {
    std::vector<std::u32string> lines;
    for (std::int32_t l = 0; l < wrap.LineCount(); ++l) {
        lines.push_back(text.TextOf(wrap.LineStart(l), wrap.LineEnd(text, l)));
    }
    return lines;
}

TEST(TextWrap, BreaksAfterBlanksAtLineBreaksAndAnywhereInALongWord) {
    struct Case {
        std::u32string text;
        double width;
        std::vector<std::u32string> lines;
    };
    const Case cases[] = {
        {U"", 35, {U""}},
        {U"cq de k", 35, {U"cq ", U"de ", U"k"}},
        {U"cq de k", 70, {U"cq de k"}},  // exactly as wide as the line
        {U"cq de k", 65, {U"cq de ", U"k"}},
        {U"abcdefgh", 35, {U"abc", U"def", U"gh"}},
        {U"abc    d", 35, {U"abc    ", U"d"}},  // blanks run past the edge
        {U"ab\ncd\n", 35, {U"ab", U"cd", U""}},
        {U"ab\n\ncd", 100, {U"ab", U"", U"cd"}},
        {U"a\u4e2d\u4e2d\u4e2db", 55, {U"a\u4e2d\u4e2d", U"\u4e2db"}},
        {U"x", 5, {U"x"}},  // a line holds at least one character
        // Without blanks: between ideographs, not before closing punctuation nor after opening
        // punctuation, after a hyphen, never between a mark and its base.
        {U"\u4e2d\u4e2d\uff0c\u4e2d", 50, {U"\u4e2d", U"\u4e2d\uff0c", U"\u4e2d"}},
        {U"\u4e2d\uff08\u4e2d", 50, {U"\u4e2d", U"\uff08\u4e2d"}},
        {U"ab-cd", 35, {U"ab-", U"cd"}},
        {U"abc\u0301d", 45, {U"ab", U"c\u0301d"}},
        {U"\u05e9\u05dc\u05d5\u05dd \u05e2", 85, {U"\u05e9\u05dc\u05d5\u05dd ", U"\u05e2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        const Text8 text(c.text);
        TextWrap wrap;
        wrap.Reset(text, c.width, TenPixels());
        EXPECT_EQ(Lines(text, wrap), c.lines);
    }
}

// Every line fits the width (or holds one character) and starts between characters.
void ExpectLinesFit(const Text8& text, const TextWrap& wrap, double width) {
    for (std::int32_t l = 0; l < wrap.LineCount(); ++l) {
        const std::int32_t start = wrap.LineStart(l);
        ASSERT_TRUE(text.IsBoundary(start)) << "line " << l;
        if (l > 0) {
            ASSERT_GT(start, wrap.LineStart(l - 1));
        }
        std::int32_t end = wrap.LineEnd(text, l);
        // Blanks may run past the edge.
        while (end > start && (text.CodeAt(end) == ' ' || text.CodeAt(end) == '\t')) --end;
        std::int32_t second = start + 1;
        while (second < end && !text.IsBoundary(second)) ++second;
        if (end > second) {
            ASSERT_LE(wrap.X(text, l, end), width) << "line " << l;
        }
    }
}

// Edit by edit, the lines stay those that wrapping the edited text afresh gives.
TEST(TextWrap, EditsKeepTheLinesOfAFreshWrap) {
    std::mt19937 random(7);
    const std::u32string pieces[] = {
        U"a",     U"bc",           U" ",      U"  ", U"\n",     U"\u4e2d", U"longerword ", U"\t",
        U"de k ", U"\u4e2d\u6587", U"\uff0c", U"-",  U"e\u0301"};
    Text8 text(U"cq cq de k\nthe quick brown fox jumps over the lazy dog ");
    TextWrap wrap;
    wrap.Reset(text, 95, TenPixels());
    for (int round = 0; round < 3000; ++round) {
        // An edit between characters: remove up to 12 codes and insert up to three pieces.
        std::vector<std::int32_t> boundaries;
        for (std::int32_t o = 0; o <= text.Length(); ++o) {
            if (text.IsBoundary(o)) boundaries.push_back(o);
        }
        const std::size_t from = random() % boundaries.size();
        std::size_t to = from + random() % 6;
        if (to >= boundaries.size()) to = boundaries.size() - 1;
        if (text.Length() > 400) to = std::min(boundaries.size() - 1, from + 20);
        std::u32string insert;
        for (int k = static_cast<int>(random() % 4); k > 0; --k)
            insert += pieces[random() % std::size(pieces)];
        const std::int32_t at = boundaries[from];
        const std::int32_t removed = boundaries[to] - at;
        const std::int32_t before = text.Length();
        text.Replace(at, removed, insert);
        // Re-wrapped a few lines at a time (leaving seams) every other round.
        const bool bounded = round % 2 == 1;
        wrap.Edited(text, at, removed, text.Length() - before + removed,
                    bounded ? 1 + static_cast<std::int32_t>(random() % 3) : TextWrap::kAllLines);
        ExpectLinesFit(text, wrap, 95);
        for (int step = 0; !wrap.Settle(text, 2); ++step) {
            ASSERT_LT(step, 10000);
            ExpectLinesFit(text, wrap, 95);
        }

        TextWrap fresh;
        fresh.Reset(text, 95, TenPixels());
        ASSERT_EQ(Lines(text, wrap), Lines(text, fresh)) << "round " << round;
    }
}

// A line of megabytes pasted or received is wrapped as far as a bound at once; the rest has
// provisional lines that fit, which settling turns, a bounded step at a time, into those of a
// fresh wrap.
TEST(TextWrap, ALongInsertedLineIsWrappedAsFarAsTheBoundTheRestSettles) {
    struct Case {
        const char* name;
        std::u32string before, inserted, after;
    };
    std::u32string unbroken;
    for (int k = 0; k < 20000; ++k) unbroken += static_cast<char32_t>(U'a' + k % 26);
    std::u32string wide;
    for (int k = 0; k < 3000; ++k) wide += k % 3 == 0 ? U"\u4e2d" : U"ab";
    const Case cases[] = {
        {"appended without a blank", U"cq de k\n", unbroken + U"\n", U""},
        {"inside a text, words and breaks", U"cq cq ", unbroken + U" x\tyz\n\nde ", U"k k k k"},
        {"wide characters", U"", wide, U"\u4e2d end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text8 text(c.before + c.after);
        TextWrap wrap;
        wrap.Reset(text, 95, TenPixels());
        const auto at = static_cast<std::int32_t>(Text8(c.before).Length());
        const std::int32_t before = text.Length();
        text.Replace(at, 0, c.inserted);
        wrap.Edited(text, at, 0, text.Length() - before, 40);
        EXPECT_FALSE(wrap.Settled());
        ExpectLinesFit(text, wrap, 95);
        int steps = 0;
        while (!wrap.Settle(text, 30)) {
            ASSERT_LT(++steps, 100000);
        }
        EXPECT_GT(steps, 10);  // spread over many steps
        ExpectLinesFit(text, wrap, 95);
        TextWrap fresh;
        fresh.Reset(text, 95, TenPixels());
        EXPECT_EQ(Lines(text, wrap), Lines(text, fresh));
    }
}

TEST(TextWrap, PositionsOnALine) {
    const Text8 text(U"ab\u4e2dc d\tx efgh");
    TextWrap wrap;
    wrap.Reset(text, 95, TenPixels());
    ASSERT_EQ(Lines(text, wrap), (std::vector<std::u32string>{U"ab\u4e2dc d\tx ", U"efgh"}));
    EXPECT_EQ(wrap.X(text, 0, 0), 0);
    EXPECT_EQ(wrap.X(text, 0, 2), 20);
    EXPECT_EQ(wrap.X(text, 0, 4), 40);  // past the wide character
    EXPECT_EQ(wrap.X(text, 0, 7), 70);  // "ab中c d" is 70 px, and the tab stops at 80
    EXPECT_EQ(wrap.X(text, 0, 8), 80);
    EXPECT_EQ(wrap.LineOf(10), 1);
    EXPECT_EQ(wrap.LineOf(9), 0);
    EXPECT_EQ(wrap.LineOf(text.Length()), 1);
}

TEST(TextWrap, AWrittenLineStartsAfterTheLastLineBreakBeforeIt) {
    constexpr std::int32_t at = 30000;
    const std::string plain(at + 10, 'x');
    EXPECT_EQ(WrittenLineStart(plain, at), 0);
    EXPECT_EQ(WrittenLineStart(plain, 0), 0);
    // The break just before the offset and far before it, up to the text's first code; breaks
    // further back, at the offset and after it do not count.
    for (const std::int32_t back : {1, 2, 4095, 4096, 4097, 8191, 8192, 8193, 12289, at - 1, at}) {
        std::string codes = plain;
        codes[static_cast<std::size_t>(at - back)] = '\n';
        if (at - back >= 2) codes[static_cast<std::size_t>((at - back) / 2)] = '\n';
        codes[at] = codes[at + 1] = '\n';
        EXPECT_EQ(WrittenLineStart(codes, at), at - back + 1) << back;
    }
}

}  // namespace
}  // namespace keylark
