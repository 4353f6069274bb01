// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The engine's ports for a keyer that has no such part: no network window, no speech, no
// displays. The renderer, the copy rounds and a window on its own use them.

#include <string>

#include "keying/sequencer_ports.h"

namespace keylark {

// The network window's options as they stand when the program starts: both unchecked, the
// receiver switch reading "Off".
class NoNetwork final : public NetworkOptions {
  public:
    bool HideMessageChecked() const override { return false; }
    bool AutoPlayChecked() const override { return false; }
    bool ReceiverOn() const override { return false; }
};

// Speech that says nothing and returns at once, for a keyer that is not to speak (the program
// itself speaks through EngineSpeech).
class SilentSpeech final : public Speech {
  public:
    void SpeakText(const std::u32string&) override {}
};

// A panel whose displays show nothing: every write goes nowhere. What it reads (the settings)
// is the keyer's own; a keyer that shows some of the displays overrides their writes.
class BlindPanel : public KeyingPanel {
  public:
    void SetPanel1Colour(Colour) override {}
    void SetPanel2Colour(Colour) override {}
    void SetPanel2Caption(const std::u32string&) override {}
    void SetEdit5(const UiText&) override {}
    void SetEdit6(const UiText&) override {}
    void SetSpeedFieldsEnabled(bool) override {}
    void SetRunEnabled(bool) override {}
};

}  // namespace keylark
