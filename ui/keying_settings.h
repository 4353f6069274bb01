// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The main window's keying settings as its controls hold them: what another window keys with,
// and what it may ask the main window to take again. Plain C++.

#include <string>

namespace keylark {

struct KeyingSettings {
    std::string frequency;  // the fields' texts [Hz], [wpm], [wpm]
    std::string speed;
    std::string spacing;
    int volume = 0;        // the volume slider, 0 to 127
    bool speaker = false;  // the speaker, else the sound card
    bool operator==(const KeyingSettings&) const = default;
};

}  // namespace keylark
