// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/field_rules.h"

#include "keying/whole_number.h"

namespace keylark {

// The comparison is strict and there is no lower bound, so "5000" and "0" both come back as typed.
std::string FrequencyFieldRule(const std::string& text) {
    if (StrToInt(text) > kHighestFrequencyHz) return std::to_string(kHighestFrequencyHz);
    return text;
}

// No upper bound applies: "2999" becomes "3000", "48000" stays.
std::string SampleRateFieldRule(const std::string& text) {
    if (StrToInt(text) < kLowestSampleRateHz) return std::to_string(kLowestSampleRateHz);
    return text;
}

}  // namespace keylark
