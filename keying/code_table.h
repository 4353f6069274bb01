// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <array>
#include <string_view>

namespace keylark {

enum class EntryKind { NotInTable, WordSpace, Elements };

// One row of the code table. For an element sequence, `elements` holds the dots ('.') and
// dashes ('-') in sending order; it is empty for the other kinds.
struct CodeEntry {
    EntryKind kind = EntryKind::NotInTable;
    std::string_view elements;
};

// The fixed Morse table, indexed by 8-bit code.
extern const std::array<CodeEntry, 256> CodeTable;

inline const CodeEntry& LookUpCode(unsigned char code) {
    return CodeTable[code];
}

// Whether the character is keyed as dots and dashes (a character of the text, U+0000..U+00FF,
// whose code has elements in the table); a blank is a word space, anything else is not keyed.
inline bool Keyable(char32_t c) {
    return c <= 0xFF && LookUpCode(static_cast<unsigned char>(c)).kind == EntryKind::Elements;
}

}  // namespace keylark
