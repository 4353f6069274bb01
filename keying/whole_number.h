// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>
#include <string_view>

namespace keylark {

// Reads a field's text as a signed 32-bit whole number: leading blanks, one optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". Anything else (trailing blanks, an
// empty text, an overflow) throws KeylarkError("'<text>' 不是有效的整数值").
std::int32_t StrToInt(std::string_view text);

}  // namespace keylark
