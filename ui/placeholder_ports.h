// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include "keying/sequencer_ports.h"

namespace keylark {

// Speech that says nothing and returns at once, for a window that is not to speak (the program
// itself speaks through EngineSpeech).
class SilentSpeech final : public Speech {
  public:
    void SpeakText(const std::u32string&) override {}
};

}  // namespace keylark
