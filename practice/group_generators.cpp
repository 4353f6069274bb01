// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/group_generators.h"

#include <chrono>
#include <limits>

#include "keying/text8.h"

namespace keylark {

std::int32_t EngineRandom::Below(std::int32_t n) {
    if (n <= 1) return 0;
    // Rejection keeps every value equally likely: draws from the incomplete last stretch of the
    // engine's range are thrown away.
    const auto span = static_cast<std::uint64_t>(n);
    const std::uint64_t range = std::uint64_t{std::mt19937::max()} + 1;
    const std::uint64_t limit = range - range % span;
    std::uint64_t x;
    do {
        x = engine_();
    } while (x >= limit);
    return static_cast<std::int32_t>(x % span);
}

std::uint32_t ClockSeed() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

namespace {

constexpr char32_t kBlank = U' ';

// Groups of `size` characters (or strings), each followed by a blank.
template <typename NextCharacter>
std::u32string Groups(int count, std::int32_t size, NextCharacter next) {
    std::u32string text;
    for (int g = 0; g < count; ++g) {
        for (std::int32_t i = 0; i < size; ++i) text += next();
        text += kBlank;
    }
    return text;
}

char32_t Letter(std::int32_t r) {
    return static_cast<char32_t>(U'a' + r);
}
char32_t Digit(std::int32_t r) {
    return static_cast<char32_t>(U'0' + r);
}

// a..z, then å, æ, ø (x = 97 + r, r in 0..28).
char32_t LetterWithAoa(std::int32_t r) {
    const std::int32_t x = 97 + r;
    if (x <= 122) return static_cast<char32_t>(x);
    if (x == 123) return U'\u00E5';
    if (x == 124) return U'\u00E6';
    return U'\u00F8';
}

// The codes 43..90 ('+' to 'Z'), then å, æ (x = 43 + r, r in 0..49).
char32_t MixWithAoa(std::int32_t r) {
    const std::int32_t x = 43 + r;
    if (x <= 90) return static_cast<char32_t>(x);
    if (x == 91) return U'\u00E5';
    return U'\u00E6';
}

// '<' and '>' are not in the code table, and playback goes back to the first character at a
// character it cannot key: a practice text holding them would be heard from its beginning over
// and over. The generators that draw from ranges holding them draw again instead.
bool Unkeyable(char32_t c) {
    return c == U'<' || c == U'>';
}

template <typename Draw>
char32_t DrawKeyable(Draw draw) {
    char32_t c;
    do {
        c = draw();
    } while (Unkeyable(c));
    return c;
}

void SetThenLowercase(GroupTextBox& box, const std::u32string& text) {
    box.SetText(text);
    box.SetText(LowercaseText(box.Text()));
}

}  // namespace

void RunGenerator(Generator generator, GroupTextBox& box, RandomSource& random,
                  const GroupSettings& settings, std::u32string_view fillSet) {
    const std::int32_t size = settings.GroupSize;
    box.Clear();
    auto below = [&random](std::int32_t n) { return random.Below(n); };
    switch (generator) {
        case Generator::Button2:
            box.SetText(Groups(500, size, [&] { return Letter(below(26)); }));
            break;
        case Generator::Button3:
            box.SetText(Groups(500, size, [&] { return Digit(below(10)); }));
            break;
        case Generator::Button5:
            box.SetText(Groups(500, size, [&] {
                const std::int32_t r = below(36);
                return r < 10 ? Digit(r) : Letter(r - 10);
            }));
            break;
        case Generator::Button7:
            SetThenLowercase(
                box, Groups(1500, size, [&] {
                    return DrawKeyable([&] { return static_cast<char32_t>(43 + below(47)); });
                }));
            break;
        case Generator::Button8: {
            const std::int32_t fillLength = settings.FillLength;
            if (fillLength <= 0) break;
            // A character outside U+0000..U+00FF takes two positions of the set; either of them
            // stands for the whole character.
            const Text8 set(fillSet);
            box.SetText(Groups(500, size, [&] { return set.CharAt(1 + below(fillLength)); }));
            break;
        }
        case Generator::azwith1:
            // Straight into the box, one change of the text per character and per blank.
            for (int g = 0; g < 400; ++g) {
                for (std::int32_t i = 0; i < size; ++i) {
                    box.Append(std::u32string(1, LetterWithAoa(below(29))));
                }
                box.Append(std::u32string(1, kBlank));
            }
            break;
        case Generator::Mixofall1:
            SetThenLowercase(box, Groups(500, size, [&] {
                                 return DrawKeyable([&] { return MixWithAoa(below(50)); });
                             }));
            break;
    }
}

}  // namespace keylark
