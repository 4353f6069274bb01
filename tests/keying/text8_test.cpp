// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/text8.h"

#include <gtest/gtest.h>

namespace keylark {
namespace {

TEST(Text8, CodesAndLengths) {
    struct Case {
        std::u32string text;
        std::string codes;
    };
    // A bare LF or U+2029 becomes CR LF, but an existing CR LF is not doubled. The expected
    // strings are split after a hex escape because a following b would be read as another hex
    // digit.
    const Case cases[] = {
        {U"", ""},
        {U"e e", "e e"},
        {U"cq\nde", "cq\r\nde"},
        {U"cq\r\nde", "cq\r\nde"},
        {U"a\u2029b", "a\r\nb"},
        {U"\u00e5\u00e6\u00f8", "\xe5\xe6\xf8"},
        {U"a\u4e2db",
         "a\x1a\x1a"
         "b"},
        {U"\U0001F600", "\x1a\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        const Text8 t(c.text);
        EXPECT_EQ(t.Codes(), c.codes);
        EXPECT_EQ(t.Length(), static_cast<std::int32_t>(c.codes.size()));
        EXPECT_EQ(Length8(c.text), t.Length());
    }
}

TEST(Text8, CharacterAtPosition) {
    // Position 0 and position 7, one past the end, give code 0 and empty text. Positions 5 and 6
    // are the two halves of one wide character, and CharAt gives the whole character for both.
    const Text8 t(U"a\n\u00f8\u4e2d");  // a CR LF ø 中 -> 6 positions
    ASSERT_EQ(t.Length(), 6);
    EXPECT_EQ(t.CodeAt(0), 0);
    EXPECT_EQ(t.CharAt(0), U"");
    EXPECT_EQ(t.CodeAt(1), 'a');
    EXPECT_EQ(t.CodeAt(2), 13);
    EXPECT_EQ(t.CharAt(2), U"\r");
    EXPECT_EQ(t.CodeAt(3), 10);
    EXPECT_EQ(t.CharAt(3), U"\n");
    EXPECT_EQ(t.CodeAt(4), 248);
    EXPECT_EQ(t.CharAt(4), U"\u00f8");
    EXPECT_EQ(t.CodeAt(5), kWideHalfCode);
    EXPECT_EQ(t.CharAt(5), U"\u4e2d");
    EXPECT_EQ(t.CharAt(6), U"\u4e2d");
    EXPECT_EQ(t.CodeAt(7), 0);
    EXPECT_EQ(t.CodeAt(-1), 0);
    EXPECT_EQ(t.CharAt(7), U"");
}

TEST(Text8, TheTextBoxsUtf16GivesTheSameView) {
    const std::u16string lone = {u'a', char16_t{0xD800}, u'b'};  // an unpaired surrogate
    const std::u16string cases[] = {
        u"", u"Cq de\r\nab\n\u00e5\u00a0\u4e2d", u"\U0001F600x", lone, u"\u2029\u2028\r",
    };
    for (const std::u16string& c : cases) {
        std::u32string wide;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const char16_t u = c[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < c.size() && c[i + 1] >= 0xDC00) {
                // Joins a surrogate pair by hand: for U+1F600 the units D83D and DE00 give 0x10000
                // + (0x3D << 10) + 0x200 = 0x1F600. The ++i consumes the low half so it is not
                // added again.
                wide += 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{c[++i]} - 0xDC00);
            } else {
                wide += u;
            }
        }
        SCOPED_TRACE(ToUtf8(wide));
        const Text8 from16(c);
        const Text8 from32(wide);
        EXPECT_EQ(from16.Codes(), from32.Codes());
        // Runs from 0 to Length() + 1 so that the out-of-range answers at both ends are compared
        // too.
        for (std::int32_t p = 0; p <= from32.Length() + 1; ++p) {
            EXPECT_EQ(from16.CharAt(p), from32.CharAt(p)) << p;
        }
        // HasCapitals must be true exactly when LowercaseText would change the text.
        EXPECT_EQ(from16.HasCapitals(), LowercaseText(wide) != wide);
    }
    EXPECT_EQ(Text8(std::u16string_view(u"\U0001F600")).CharAt(2), U"\U0001F600");
    EXPECT_EQ(Text8(std::u16string_view(u"\u00a0")).CodeAt(1), 160);
}

TEST(Text8, TextFromOutsideTakesEveryLineBreakInOnePass) {
    // Pasted text (UTF-16) and received bytes: every kind of line break is one CR LF; the rest
    // as the view of the same characters built one by one.
    const std::u16string lone = {u'a', char16_t{0xD800}, u'b'};
    struct Case {
        std::u16string pasted;
        std::u32string as;  // the same text with its line breaks as '\n'
    };
    const Case pastes[] = {
        {u"", U""},
        {u"Cq\r\nde\rk\nAB", U"Cq\nde\nk\nAB"},
        {u"\r\r\n\u2028\u2029x", U"\n\n\n\nx"},
        {u"\U0001F600\u4e2d\u00e5", U"\U0001F600\u4e2d\u00e5"},
        {lone, std::u32string{U'a', char32_t{0xD800}, U'b'}},
    };
    for (const Case& c : pastes) {
        SCOPED_TRACE(ToUtf8(c.as));
        const Text8 fast = Text8::FromPlainText(c.pasted);
        const Text8 slow(c.as);
        EXPECT_EQ(fast.Codes(), slow.Codes());
        EXPECT_EQ(fast.Text(), slow.Text());
        EXPECT_EQ(fast.HasCapitals(), slow.HasCapitals());
    }
    const std::pair<std::string, std::u32string> bytes[] = {
        {"", U""},
        {"cq\r\nde\rk\n", U"cq\nde\nk\n"},
        {std::string("A\0\x1a\xff\r\r\n", 7), std::u32string(U"A\0\x1a\xff\n\n", 6)},
    };
    for (const auto& [received, as] : bytes) {
        SCOPED_TRACE(ToUtf8(as));
        const Text8 fast = Text8::FromBytes(received);
        EXPECT_EQ(fast.Codes(), Text8(as).Codes());
        EXPECT_EQ(fast.HasCapitals(), Text8(as).HasCapitals());
    }
}

TEST(Text8, Lowercasing) {
    EXPECT_EQ(LowercaseText(U"CQ DE AB1XYZ"), U"cq de ab1xyz");
    // Accented Latin-1 capitals become small letters; the multiplication sign stays.
    EXPECT_EQ(LowercaseText(U"\u00c0\u00c5\u00c6\u00d6\u00d7\u00d8\u00dc\u00de"),
              U"\u00e0\u00e5\u00e6\u00f6\u00d7\u00f8\u00fc\u00fe");
    // Small letters, ß, ÿ, punctuation and other scripts are left alone.
    EXPECT_EQ(LowercaseText(U"ab\u00df\u00ff@[]\u4e2d\u0416"), U"ab\u00df\u00ff@[]\u4e2d\u0416");
}

TEST(Text8, FromCodesAndUtf8RoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // CR and LF are left out because a bare LF would come back as CR LF; they are added below
        // as a pair.
        if (b != '\r' && b != '\n') all += static_cast<char>(b);
    }
    all += "\r\nend";
    EXPECT_EQ(Text8(FromCodes(all)).Codes(), all);
    EXPECT_EQ(FromCodes("a\r\nb\nc"), U"a\nb\nc");

    const std::u32string mixed = U"\u5b57\u7b26: 12 \u00e5 \U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(mixed)), mixed);
    EXPECT_EQ(ToUtf8(U"\u5b57"), "\xe5\xad\x97");
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              U"a\uFFFD"
              "b");
    // A three-byte sequence cut off after two bytes yields one replacement character, not one per
    // byte.
    EXPECT_EQ(FromUtf8("a\xe5\xad"), U"a\uFFFD");
}

// An edit in place gives the view that building from the edited text gives: codes, wide
// characters (read back through CharAt and TextOf) and capitals.
TEST(Text8, ReplacingGivesTheViewOfTheEditedText) {
    struct Case {
        std::u32string before;
        // Both count codes, not characters: in the fourth case, offset 1 with count 2 removes both
        // halves of the wide character.
        std::int32_t at, count;
        std::u32string insert;
        std::u32string after;
    };
    const Case cases[] = {
        {U"cq de", 2, 1, U"", U"cqde"},
        {U"cq de", 5, 0, U" k", U"cq de k"},
        {U"cq de", 0, 0, U"\u4e2d", U"\u4e2dcq de"},
        {U"a\u4e2db\u00e5\U0001F600c", 1, 2, U"x", U"axb\u00e5\U0001F600c"},  // a wide one goes
        {U"a\u4e2db\U0001F600c", 3, 0, U"\u4e8c\u4e09", U"a\u4e2d\u4e8c\u4e09b\U0001F600c"},
        {U"ab\ncd", 2, 2, U"", U"abcd"},              // a line break as one deletion
        {U"ab\ncd", 4, 0, U"x\r\ny", U"ab\nx\nycd"},  // CR LF comes in as one break
        {U"Cq De", 0, 5, U"cq de", U"cq de"},
        {U"cq", 2, 0, U"DE", U"cqDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.before) + " -> " + ToUtf8(c.after));
        Text8 t(c.before);
        t.Replace(c.at, c.count, c.insert);
        const Text8 expected(c.after);
        EXPECT_EQ(t.Codes(), expected.Codes());
        EXPECT_EQ(t.Text(), Text8(c.after).Text());
        EXPECT_EQ(t.HasCapitals(), expected.HasCapitals());
        // Wide characters behind the edit must move with their codes: in the fourth case U+1F600
        // shifts from positions 6 and 7 to 5 and 6.
        for (std::int32_t p = 1; p <= expected.Length(); ++p) {
            EXPECT_EQ(t.CharAt(p), expected.CharAt(p)) << "at " << p;
        }
    }
}

TEST(Text8, CapitalsAreCountedThroughEdits) {
    Text8 t(U"Cq De");
    t.Replace(0, 1, U"c");
    EXPECT_TRUE(t.HasCapitals());  // D is still there
    t.Replace(3, 1, U"d");
    EXPECT_FALSE(t.HasCapitals());
    t.Replace(5, 0, U"\u00c5");
    EXPECT_TRUE(t.HasCapitals());
}

TEST(Text8, BoundariesAndTextOfARange) {
    const Text8 t(U"a\n\u4e2db");  // a CR LF 中(2) b
    // Indexed by offset, so it needs Length() + 1 entries. Offset 2 falls between CR and LF and
    // offset 4 inside the wide character, so neither is a boundary.
    const bool boundary[] = {true, true, false, true, false, true, true};
    for (std::int32_t offset = 0; offset <= t.Length(); ++offset) {
        EXPECT_EQ(t.IsBoundary(offset), boundary[offset]) << offset;
    }
    EXPECT_FALSE(t.IsBoundary(-1));
    EXPECT_FALSE(t.IsBoundary(t.Length() + 1));
    // The end offset is exclusive: codes 1 to 4 are CR, LF and the two wide halves, and the break
    // comes back as a single LF.
    EXPECT_EQ(t.TextOf(1, 5), U"\n\u4e2d");
    EXPECT_EQ(t.TextOf(3, 6), U"\u4e2db");
    EXPECT_EQ(t.Text(), U"a\n\u4e2db");
    // A lone CR stays a CR of its own, and a break after it is still one break.
    const Text8 cr(U"x\r\ny\r");
    EXPECT_EQ(cr.Text(), U"x\ny\r");
    EXPECT_TRUE(cr.IsBoundary(5));
}

}  // namespace
}  // namespace keylark
