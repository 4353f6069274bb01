// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/received_text.h"

namespace keylark {

std::int32_t LengthAtMessageEnd(std::string_view codes) {
    const auto length = static_cast<std::int32_t>(codes.size());
    return codes.ends_with("\r\n") ? length - 2 : length;
}

}  // namespace keylark
