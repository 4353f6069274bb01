// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The input rules of the main window's speed and tone fields and of the sample-rate field: how
// many characters each holds and what its rule makes of a text. The window applies them as the
// user edits; the command line applies the same rules to its options.

#include <string>

namespace keylark {

inline constexpr int kFrequencyFieldChars = 4;   // Edit1 [Hz]
inline constexpr int kSpeedFieldChars = 2;       // Edit2 [wpm]
inline constexpr int kSpacingFieldChars = 3;     // Edit3 [wpm]
inline constexpr int kSampleRateFieldChars = 5;  // Edit8 [Hz]

// What the fields hold when the window opens.
inline constexpr const char* kStartFrequencyText = "750";
inline constexpr const char* kStartSpeedText = "12";
inline constexpr const char* kStartSpacingText = "12";
inline constexpr const char* kStartSampleRateText = "3000";

inline constexpr int kHighestFrequencyHz = 5000;
inline constexpr int kLowestSampleRateHz = 3000;

// Edit1's change rule: a whole number above 5000 becomes "5000"; any other whole number stays
// as it is. Throws KeylarkError "'<text>' 不是有效的整数值" for a text that is no whole number.
std::string FrequencyFieldRule(const std::string& text);

// Edit8's exit rule: a whole number below 3000 becomes "3000"; the text stays otherwise. Throws
// as FrequencyFieldRule does.
std::string SampleRateFieldRule(const std::string& text);

}  // namespace keylark
