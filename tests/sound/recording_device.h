// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A sound device for tests, in memory: what is written to it is recorded, and its writes take the
// time a real device would, on an injectable time source (virtual time in the tests). A stream
// that is not written for longer than its buffer lasts runs dry: silence is heard until the next
// write, which is heard at once.

#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/audio_backend.h"
#include "sound/time_source.h"

namespace keylark {

class RecordingDevice {
  public:
    // A device that plays `time`'s real time: a write blocks (sleeps on `time`) while more than
    // the stream's buffer would be waiting to be heard.
    explicit RecordingDevice(TimeSource& time) : time_(time) {}

    // Makes every following open fail (no server), or succeed again.
    void SetRefusing(bool refusing);
    // Whether its streams take a tone whole beyond their buffer, as the PulseAudio stream
    // does (AudioBackend::TakesAhead; they do unless told otherwise).
    void SetTakesAhead(bool takesAhead);
    // A stalled server: the first write at or after `atUs` takes nothing for `forUs`. The device
    // then plays on from where it stood, or (`catchesUp`) catches up with its clock as a server
    // does after a longer stop: it plays what its buffer held, then silence for the time it
    // missed, and what is written meanwhile is lost (taken at once, recorded as silence).
    void StallAt(std::int64_t atUs, std::int64_t forUs, bool catchesUp = false);

    // A server whose clock plays on without a stream it does not serve (PipeWire's graph while
    // its PulseAudio service stands still): during a stall of StallAt it plays silence in place
    // of the stream, so that the sound it was playing is cut there, and goes on with the rest
    // when the stall ends; its streams say so (AudioBackend::CutsWhenStalled). A stream closed
    // during the stall is never heard again, and an open then waits for the stall's end.
    void SetCutsWhenStalled(bool cuts);
    // A device that does not pace: it takes every write at once, as fast as it comes (a null or
    // file device), and plays it as it comes.
    void SetPaced(bool paced);
    // Whether its streams may come back from a stall catching up with their clock
    // (AudioBackend::CatchesUp; they may unless told otherwise: a device written directly
    // never does).
    void SetMayCatchUp(bool may);
    // What the device has taken is heard `latencyUs` later; its streams report as played
    // (AudioBackend::PlayedFrames) what has been heard, and a kill loses the rest. A stream that
    // ran dry is taken again from where the device reads: the first `latencyUs` of what comes
    // then fall where it has played silence meanwhile, and are lost (as a sound server does).
    // What the device has taken cannot be written again (AudioBackend::Rewrite).
    void SetLatency(std::int64_t latencyUs);

    // A server that goes away: the first write at or after `atUs` fails, what the stream's
    // buffer held is never heard (it is not recorded), and opens fail until `backUs`. The server
    // that comes then takes the first write on a stream only after `slowStartUs`, and plays
    // from there.
    void KillAt(std::int64_t atUs, std::int64_t backUs, std::int64_t slowStartUs = 0);

    // A factory for the audio output: each call makes a stream on this device.
    AudioBackendFactory Factory();

    struct Stream {
        std::int32_t sampleRate = 0;
        std::int64_t openedUs = 0;
        std::int64_t playsFromUs = 0;  // when its first frame is heard
        std::int64_t closedUs = -1;    // -1 while open
        std::vector<std::int16_t> frames;
    };
    // Copies of the streams opened so far, in order.
    std::vector<Stream> Streams() const;
    int OpenAttempts() const;
    // All frames written, streams after one another.
    std::vector<std::int16_t> AllFrames() const;

  private:
    friend class RecordingBackend;
    TimeSource& time_;
    mutable std::mutex mutex_;
    bool refusing_ = false;
    bool takesAhead_ = true;
    std::int64_t stallAtUs_ = 0;
    std::int64_t stallForUs_ = 0;
    bool catchesUp_ = false;
    bool cutsWhenStalled_ = false;
    std::int64_t stallEndsUs_ = 0;  // a stall that cuts: when it ends
    bool paced_ = true;
    bool mayCatchUp_ = true;
    std::int64_t latencyUs_ = 0;
    std::int64_t killAtUs_ = -1;
    std::int64_t backUs_ = 0;
    std::int64_t slowStartUs_ = 0;
    bool down_ = false;  // killed, until backUs_
    int openAttempts_ = 0;
    std::vector<Stream> streams_;
};

}  // namespace keylark
