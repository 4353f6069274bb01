// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/message_bytes.h"

#include <cstdio>

#include "keying/keylark_error.h"
#include "keying/text8.h"

namespace keylark {

// Checks the text character by character and only then converts it, so a character past U+00FF
// throws before any bytes are built. The line and column counts serve the error text alone.
std::string MessageBytes(std::u32string_view text) {
    int line = 1;
    int column = 0;
    for (const char32_t c : text) {
        if (c == U'\n') {
            ++line;
            column = 0;
            continue;
        }
        ++column;
        if (c <= 0xFF) continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        // Surrogates and values past U+10FFFF are not characters that UTF-8 can encode, so the
        // message shows just their code.
        const bool character = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        const UiText what = character ? Tr("MessageBytes", "“%1” (%2)")
                                            .Arg(ToUtf8(std::u32string(1, c)))
                                            .Arg(std::string(code))
                                      : UiText("(" + std::string(code) + ")");
        throw KeylarkError(
            Tr("MessageBytes", "消息未发送：第 %1 行第 %2 个字符 %3 不是 8 位文本，无法发送")
                .Arg(line)
                .Arg(column)
                .Arg(what));
    }
    return Text8(text).Codes() + "\r\n";
}

}  // namespace keylark
