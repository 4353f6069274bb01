#pragma once

// What the main window needs of the sound: tones, beeps and speech (SoundPlayer), blocking waits
// (Pacer) and the clock of its one-shot timers (PlaybackClock), all on one time line, and the
// "when heard" cues that keep the displays with what is heard. The program's implementation is
// AudioOutput (sound/audio_output.h); every call is made from the user-interface thread.

#include <cstdint>
#include <functional>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "sound/sound_player.h"

namespace keylark {

class SoundOutput : public SoundPlayer, public Pacer, public PlaybackClock {
  public:
    // Runs `cue` on the calling thread once the sound placed at logical now is heard (at once
    // when nothing lags behind the clock), from inside the blocking calls or from RunDueCues().
    virtual void WhenHeard(std::function<void()> cue) = 0;
    // Runs the cues that are due; returns the real delay until the next one [µs], -1 for none.
    virtual std::int64_t RunDueCues() = 0;
    // Allows the next sound to try the sound system again after it was found missing (the
    // window calls it at every start of playback).
    virtual void RetryAfterFailure() = 0;
};

}  // namespace keylark
