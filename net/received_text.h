// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// How a received message changes the practice text, as 8-bit codes (a line break is CR LF).

#include <cstdint>
#include <string_view>

namespace keylark {

// The end of a message takes off the line break that its last line left: only a line break at
// the very end of the text, never text. (Other connections may have changed the text since;
// when it no longer ends in a line break, it is left as it is.) The length the text keeps.
std::int32_t LengthAtMessageEnd(std::string_view codes);

}  // namespace keylark
