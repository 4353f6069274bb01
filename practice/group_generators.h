// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The random practice groups: runs of GroupSize random characters, each run followed by one blank.
// Plain C++: the text box and the random numbers come in through the interfaces below, so the
// generators run and are tested without a window.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace keylark {

// What the generators take from the window, which keeps it up to date (the keying session holds
// it) and hands it to every run.
struct GroupSettings {
    // Size of a practice group; set from Edit7 when the focus leaves that field, 5 when the
    // window is created. 0 or less makes every group empty.
    std::int32_t GroupSize = 5;
    // Length of the fill character set in Edit4, in 8-bit positions; updated on every change of
    // the field, 0 at start.
    std::int32_t FillLength = 0;
};

// The seven generators, by the control that starts them.
enum class Generator {
    Button2,  // "a - z": 500 groups of a..z
    Button3,  // "1 - 9": 500 groups of the digits 0..9
    Button5,  // "a - z 和 1-9": 500 groups of 0..9 and a..z
    Button7,  // "随机组合": 1500 groups of the codes 43..89 but '<' and '>', lowercased
    Button8,  // "填写": 500 groups from the fill set, nothing when FillLength is 0
    azwith1,  // "a-z 使用 aoa": 400 groups of a..z, å, æ, ø, appended one character at a time
    // "所有字符组合 + aoa": 500 groups of the codes 43..90 but '<' and '>', with å and æ,
    // lowercased
    Mixofall1,
};

// Uniform whole numbers in [0, n); 0 for n <= 1.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual std::int32_t Below(std::int32_t n) = 0;
};

// The program's random numbers: a Mersenne twister with the given seed. Unbiased for every n.
class EngineRandom : public RandomSource {
  public:
    explicit EngineRandom(std::uint32_t seed) : engine_(seed) {}
    std::int32_t Below(std::int32_t n) override;

  private:
    std::mt19937 engine_;
};

// A seed from the clock; every start of a generator in the program takes a new one.
std::uint32_t ClockSeed();

// The practice text box as the generators fill it.
class GroupTextBox {
  public:
    virtual ~GroupTextBox() = default;
    virtual std::u32string Text() const = 0;
    // Replaces the text; raises the change handler only when the text differs.
    virtual void SetText(const std::u32string& text) = 0;
    // Empties the box without raising the change handler.
    virtual void Clear() = 0;
    // Adds text at the end; one change of the text for every call.
    virtual void Append(const std::u32string& text) = 0;
};

// Replaces the box's text with a generator's groups of `settings.GroupSize`. fillSet is Edit4's
// text, of `settings.FillLength` positions (Button8 only).
void RunGenerator(Generator generator, GroupTextBox& box, RandomSource& random,
                  const GroupSettings& settings, std::u32string_view fillSet = {});

}  // namespace keylark
