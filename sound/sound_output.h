// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the main window needs of the sound: tones, beeps and speech (SoundPlayer), blocking waits
// (Pacer) and the clock of its one-shot timers (PlaybackClock), all on one time line, and the
// ear's time line (HeardLine): the "when heard" cues that keep the displays with what is heard,
// and the withdrawal of what has been placed and not yet heard. The program's implementation is
// AudioOutput (sound/audio_output.h); every call is made from the user-interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keying/heard_line.h"
#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "sound/open_failure.h"
#include "sound/sound_player.h"

namespace keylark {

class SoundOutput : public SoundPlayer, public Pacer, public PlaybackClock, public HeardLine {
  public:
    // The cues of HeardLine run on the calling thread, from inside the blocking calls or from
    // RunDueCues().
    // Runs the cues that are due; returns the real delay until the next one [µs], -1 for none.
    virtual std::int64_t RunDueCues() = 0;
    // Allows the next sound to try the sound system again after it was found missing (the
    // window calls it at every start of playback).
    virtual void RetryAfterFailure() = 0;
    // The sound system has been found missing and that has not been said yet: what was tried
    // and why it failed, for a message that says why nothing is heard; empty otherwise. It is
    // given once, and again only after sound has played since and failed anew.
    virtual std::vector<OpenFailure> TakeFailure() = 0;
    // Whether the calls of SoundPlayer and Pacer wait until real time reaches the end of what
    // they placed (the default), or return as soon as it is placed: the time line is the same,
    // and the caller's timers (PlaybackClock) keep the rhythm.
    virtual void SetBlocking(bool blocking) = 0;
    // The window is closing: the sound being heard ends with a short fade, nothing after it is
    // played.
    virtual void FadeOut() = 0;
};

}  // namespace keylark
