// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Character speech: the speech engine says a short text into samples, and the samples go out
// through the program's own sound player, on the same time line as the tones.
//
// The engine is one per process. It is started lazily by the first text it is asked to say
// (the empty text of a lead-in included), on the calling thread, and kept for every later text;
// it is shut down once, when the program exits. An engine that failed to start is not kept: the
// next text tries again. Speech on several threads (the window's keying and a renderer's) takes
// turns at the engine; the samples are played outside the turn.

#include <string>

#include "keying/sequencer_ports.h"
#include "sound/sound_player.h"

namespace keylark {

// Our name for the speech engine, given in the message of a failed start.
inline constexpr const char* kSpeechEngineId = "espeak-ng";

// keylark::Speech through the speech engine. The voice, rate and language are the engine's
// defaults; punctuation marks are said by their names.
class EngineSpeech final : public Speech {
  public:
    // `dataPath`: the engine's data directory; empty for the engine's own default. The engine
    // is started with the data path of the speech that starts it.
    explicit EngineSpeech(SoundPlayer& player, std::string dataPath = {});

    // Says the text (up to its first U+0000) and returns when it has been heard. An empty text
    // says nothing, but starts the engine like any other (so that an engine that cannot start
    // fails at the first step that speaks); a blank is said as the
    // engine says a blank. Throws KeylarkError when the engine cannot be started (its error
    // text, ", ProgID: " and kSpeechEngineId in double quotes) or fails to say the text (its
    // error text).
    void SpeakText(const std::u32string& text) override;

  private:
    SoundPlayer& player_;
    std::string dataPath_;
};

}  // namespace keylark
