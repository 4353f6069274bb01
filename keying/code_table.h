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

}  // namespace keylark
