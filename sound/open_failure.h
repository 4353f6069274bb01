// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Why a sound system could not be opened, as the window tells it: which system, where it was
// looked for, and why it failed, in words of the program's own (the system's own words only when
// none of ours fits).

#include <string>

namespace keylark {

struct OpenFailure {
    enum class Why {
        NoServer,      // nothing answers where the server is looked for
        Refused,       // the server answered and refused the stream
        NoDevice,      // no such device
        Busy,          // the device is in use by another program
        NoAccess,      // not allowed to use it
        NotSupported,  // it cannot play the stream's format
        Other,         // `detail` says what
    };
    std::string system;  // "PulseAudio", "ALSA"
    std::string place;   // the server's address or the device's name; empty for the default
    Why why = Why::Other;
    std::string detail;  // the system's own words
    bool operator==(const OpenFailure&) const = default;
};

}  // namespace keylark
