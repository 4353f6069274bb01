#pragma once

// Where a screen reader's offsets (UTF-16 units) fall in the 8-bit text and back, without
// counting from the start of the text on every question: the units before every block of codes
// are kept, and an edit forgets only the blocks after it, counted again when next asked for.

#include <cstdint>
#include <vector>

#include "keying/text8.h"

namespace keylark {

class Utf16Index {
  public:
    // The text changed from the 0-based offset `at` on.
    void Edited(std::int32_t at);
    // The UTF-16 units before a code offset (between characters).
    std::int64_t UnitsBefore(const Text8& text, std::int32_t offset) const;
    // The code offset after `units` UTF-16 units (clamped to the text; never inside a character).
    std::int32_t OffsetOf(const Text8& text, std::int64_t units) const;

    static constexpr std::int32_t kBlock = 4096;  // [codes]

  private:
    // The block starts (each between characters) and the units before them, up to `block`.
    void Extend(const Text8& text, std::size_t block) const;

    mutable std::vector<std::int32_t> starts_{0};
    mutable std::vector<std::int64_t> units_{0};
};

}  // namespace keylark
