// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The bytes a message goes out as: the message box's text as 8-bit text.

#include <string>
#include <string_view>

namespace keylark {

// The text's 8-bit codes (a character is its code U+0000..U+00FF, a line break '\n' is CR LF)
// followed by the CR LF that ends the message. A character the 8-bit text cannot carry (past
// U+00FF) cannot be sent: throws KeylarkError naming the first such character, with its line
// and its place in that line.
std::string MessageBytes(std::u32string_view text);

}  // namespace keylark
