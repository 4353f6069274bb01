// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The bytes a message goes out as: Latin-1 byte for byte, and a character past U+00FF refused
// with its place named.

#include <gtest/gtest.h>

#include <string>

#include "keying/keylark_error.h"
#include "net/message_bytes.h"

using namespace keylark;

TEST(MessageBytes, Latin1GoesOutByteForByteWithCrLfLineBreaks) {
    std::u32string every;
    std::string bytes;
    for (char32_t c = 0; c <= 0xFF; ++c) {
        // A line feed goes out as CR LF, not byte for byte, so line breaks are left out here and
        // 254 characters remain.
        if (c == U'\n' || c == U'\r') continue;
        every += c;
        bytes += static_cast<char>(c);
    }
    // The last line gets a break too, though the text has none after "de".
    EXPECT_EQ(MessageBytes(every + U"\nde"), bytes + "\r\nde\r\n");
    EXPECT_EQ(MessageBytes(U""), "\r\n");
}

TEST(MessageBytes, ACharacterPastLatin1IsRefusedByItsPlace) {
    struct Case {
        const char* name;
        std::u32string text;
        const char* message;
    };
    const Case cases[] = {
        {"two Chinese characters", U"中文",
         "消息未发送：第 1 行第 1 个字符 “中” (U+4E2D) 不是 8 位文本，无法发送"},
        {"on a later line, after Latin-1", U"cq\nde \u00e5\u20ac x",
         "消息未发送：第 2 行第 5 个字符 “€” (U+20AC) 不是 8 位文本，无法发送"},
        {"beyond the basic plane", U"a\U0001F600",
         "消息未发送：第 1 行第 2 个字符 “😀” (U+1F600) 不是 8 位文本，无法发送"},
        {"a lone surrogate, not shown", std::u32string(1, char32_t{0xD800}),
         "消息未发送：第 1 行第 1 个字符 (U+D800) 不是 8 位文本，无法发送"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MessageBytes(c.text);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "sent";
        } catch (const KeylarkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
