// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One scored round as the history keeps it: a copy round, or a send round. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "training/copy_score.h"

namespace keylark {

// One item of a round of whole items (a word, a callsign, an exchange): copied right or not, and
// the speed it was keyed at (the speed curve of the round).
struct ItemResult {
    std::u32string item;
    bool right = false;
    double wpm = 0;
    bool operator==(const ItemResult&) const = default;
};

// The main window's settings a round was keyed with, as its fields held them.
struct KeyedSettings {
    std::string speedField;      // [wpm]
    std::string spacingField;    // [wpm]
    std::string frequencyField;  // [Hz]
    int volume = -1;             // the volume slider (0 to 127); -1: not known
    std::string device;          // "soundcard" or "speaker"; empty: not known
    bool operator==(const KeyedSettings&) const = default;
};

// What a round practised: copying what the program keyed, or sending a target with a key.
enum class RoundKind { Copy, Send };

// A send round's figures of the fist (training/fist_timing.h) as the history keeps them.
struct SendFigures {
    double wpm = 0;           // the speed estimated from the sending (PARIS) [wpm]
    double dashDotRatio = 0;  // the mean dash over the mean dot; 0 without both
    // How far the mean gap of each kind is off its standard length [% of it, + too long]; none
    // when the round had no gap of that kind.
    std::optional<double> elementGapPercent;
    std::optional<double> characterGapPercent;
    std::optional<double> wordGapPercent;
    bool operator==(const SendFigures&) const = default;
};

struct HistoryRound {
    RoundKind kind = RoundKind::Copy;
    std::int64_t startedMs = 0;  // when the round began [ms since 1970-01-01 UTC]
    std::string source;          // UTF-8, as the window names it
    int lesson = 0;              // the Koch lesson; 0 for the other sources
    std::string speedField;      // the speed and spacing fields at the start [wpm]
    std::string spacingField;
    // The rest of the main window's settings the round was keyed with; applied to the main
    // window again on request.
    std::string frequencyField;  // [Hz]
    int volume = -1;             // the volume slider (0 to 127); -1: not known
    std::string device;          // "soundcard" or "speaker"; empty: not known
    double characterWpm = 0;     // the speeds as keyed, from the time line (PARIS standard)
    double overallWpm = 0;
    std::int64_t keyedUs = 0;  // how long it was keyed on the time line
    // A copy round: what was keyed and what was copied. A send round: the target and what was
    // decoded from the sending, scored as a copy is (the target in place of what was keyed).
    std::u32string sent;
    std::u32string copied;
    CopyScore score;                // accuracy, counts, per-character results, confusions
    std::vector<ItemResult> items;  // empty for a round of groups and for a send round
    SendFigures send;               // a send round's; empty for a copy round
};

}  // namespace keylark
