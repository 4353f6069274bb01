// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Where a screen reader's offsets (UTF-16 units) fall in the 8-bit text and back, without
// counting from the start of the text on every question: the units before block starts about
// kBlock codes apart are kept. An edit counts again only the blocks it touches (and the text it
// inserts); the blocks after it move with the text.

#include <cstdint>
#include <vector>

#include "keying/text8.h"

namespace keylark {

class Utf16Index {
  public:
    // The text was replaced as a whole.
    void Reset();
    // After text.Replace(at, removed, <inserted codes>) (`text` as it is now).
    void Edited(const Text8& text, std::int32_t at, std::int32_t removed, std::int32_t inserted);
    // The UTF-16 units before a code offset (between characters).
    std::int64_t UnitsBefore(const Text8& text, std::int32_t offset) const;
    // The code offset after `units` UTF-16 units (clamped to the text; never inside a character).
    std::int32_t OffsetOf(const Text8& text, std::int64_t units) const;

    static constexpr std::int32_t kBlock = 4096;  // [codes]

  private:
    // Counts blocks on from the last one known until one starts after `offset` (or the text
    // ends).
    void Extend(const Text8& text, std::int32_t offset) const;
    // The start of a block about kBlock codes after `start` (between characters).
    static std::int32_t NextStart(const Text8& text, std::int32_t start);

    // The block starts (each between characters, in order) and the units before them.
    mutable std::vector<std::int32_t> starts_{0};
    mutable std::vector<std::int64_t> units_{0};
};

}  // namespace keylark
