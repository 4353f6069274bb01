// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/utf16_index.h"

#include <gtest/gtest.h>

#include <string>

using namespace keylark;

namespace {

// The UTF-16 units of the text before an offset, counted from its characters.
std::int64_t Counted(const Text8& text, std::int32_t offset) {
    std::int64_t units = 0;
    for (char32_t c : text.TextOf(0, offset)) units += c > 0xFFFF ? 2 : 1;
    return units;
}

// Several blocks of line breaks, Latin-1, ideographs and characters beyond U+FFFF.
std::u32string Mixed(int repeats) {
    std::u32string text;
    for (int i = 0; i < repeats; ++i) text += U"cq de\n中文\U0001F600 k\u00E5 ";
    return text;
}

void ExpectAgreesEverywhere(const Text8& text, const Utf16Index& index) {
    std::int64_t units = 0;  // counted character by character
    for (std::int32_t offset = 0; offset <= text.Length();) {
        ASSERT_EQ(index.UnitsBefore(text, offset), units) << "at " << offset;
        ASSERT_EQ(index.OffsetOf(text, units), offset) << "at " << offset;
        if (offset == text.Length()) break;
        std::int32_t next = offset + 1;
        while (!text.IsBoundary(next)) ++next;
        const std::u32string c = text.TextOf(offset, next);
        units += c.size() == 1 && c[0] > 0xFFFF ? 2 : 1;
        offset = next;
    }
    EXPECT_EQ(units, Counted(text, text.Length()));
}

}  // namespace

TEST(Utf16Index, AnswersAsTheCharactersCountAndStaysRightAfterEdits) {
    Text8 text(Mixed(1200));  // about 5 blocks
    ASSERT_GT(text.Length(), 4 * Utf16Index::kBlock);
    Utf16Index index;
    ExpectAgreesEverywhere(text, index);

    const struct {
        std::int32_t at;
        std::int32_t count;
        std::u32string inserted;
    } edits[] = {
        {Utf16Index::kBlock * 3 + 8, 0, U"\U0001F601\n"},  // in a later block
        {100, 0, Mixed(300)},                              // a block's worth early on
        {50, 0, Mixed(2000)},                              // blocks' worth: new blocks
        {0, 2, U""},                                       // at the start
        {Utf16Index::kBlock * 2, 3000, U"x"},              // across a block start
        {Utf16Index::kBlock * 3, 9000, U""},               // several blocks removed
    };
    for (const auto& e : edits) {
        std::int32_t at = e.at;
        while (!text.IsBoundary(at)) --at;
        std::int32_t end = at + e.count;
        while (!text.IsBoundary(end)) ++end;
        const std::int32_t before = text.Length();
        text.Replace(at, end - at, e.inserted);
        index.Edited(text, at, end - at, text.Length() - before + (end - at));
        ExpectAgreesEverywhere(text, index);
    }
    // An edit while only the first blocks were counted: those after them are counted later.
    Utf16Index partial;
    (void)partial.UnitsBefore(text, Utf16Index::kBlock * 2);
    std::int32_t at = Utf16Index::kBlock + 10;
    while (!text.IsBoundary(at)) --at;
    const std::int32_t before = text.Length();
    text.Replace(at, 0, Mixed(40));
    partial.Edited(text, at, 0, text.Length() - before);
    ExpectAgreesEverywhere(text, partial);

    // Past the end and inside a pair of units: clamped, never inside a character.
    EXPECT_EQ(index.OffsetOf(text, Counted(text, text.Length()) + 10), text.Length());
    const Text8 emoji(U"a\U0001F600b");
    Utf16Index small;
    EXPECT_EQ(small.OffsetOf(emoji, 2), 1);
    EXPECT_EQ(small.OffsetOf(emoji, 3), 3);
}
