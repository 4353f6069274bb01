// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/whole_number.h"

#include <string>

#include "keying/keylark_error.h"

namespace keylark {
namespace {

// Parses a signed 32-bit integer, decimal or hexadecimal, and throws a KeylarkError quoting the
// whole input when it does not fit the form or the range.
[[noreturn]] void NotAWholeNumber(std::string_view text) {
    throw KeylarkError(Tr("WholeNumber", "'%1' 不是有效的整数值").Arg(std::string(text)));
}

// Returns -1 for anything that is not a digit in `base`: 'a' is worth 10, which is refused in base
// 10.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text and one with only spaces, a sign or a prefix, such as "-" or "$".
    if (i == text.size()) NotAWholeNumber(text);

    // Accumulate as a magnitude; the negative side may reach 2^31.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) NotAWholeNumber(text);
        magnitude = magnitude * base + d;
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the input
        // is. "-2147483648" passes, "2147483648" does not.
        if (magnitude > limit) NotAWholeNumber(text);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace keylark
