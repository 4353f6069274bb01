// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include "keying/sequencer_ports.h"

namespace keylark {

// The network window's options as they stand when the program starts: both unchecked, the
// receiver switch reading "Off". For the main window on its own (its tests, the start-up bench).
class NetworkOptionsAtStart final : public NetworkOptions {
  public:
    bool HideMessageChecked() const override { return false; }
    bool AutoPlayChecked() const override { return false; }
    bool ReceiverOn() const override { return false; }
};

// Speech that says nothing and returns at once, for a window that is not to speak (the program
// itself speaks through EngineSpeech).
class SilentSpeech final : public Speech {
  public:
    void SpeakText(const std::u32string&) override {}
};

}  // namespace keylark
