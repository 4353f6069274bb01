// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The audio output: one long-lived stream, fed without pause by its feeder thread, on which
// tones, beeps, speech and the keying engine's waits are placed back to back on a time line
// (sound/time_line.h says how the time line runs).
//
// Every blocking call places its sound (or its silence) at logical now and returns when real
// time reaches the real time of its end. Every sound takes a whole number of milliseconds of the
// time line (the rest of its last millisecond is silence), so that images whose sample count was
// truncated keep the engine's rhythm exactly.
//
// The stream: the first sound or wait starts a feeder, which opens the stream on its own thread
// (PulseAudio first, ALSA "default" after). The caller waits for the open up to openWaitUs; a
// server that takes longer does not hold it: until the stream is there the time line runs on
// steady time as without a device, except that a sound still takes its length (the step blocks
// for its character as always) in silence. The first sound placed after the stream has opened
// is played whole. A refused open is remembered: the output stays silent, without retrying,
// until RetryAfterFailure() (the window calls it at each start of playback). The stream closes
// after a few seconds with nothing to play.
//
// A server that goes while the stream plays (killed; restarted or not): the sounds it may not
// have played are kept, the time line waits as for a stall, and a new stream is tried every
// 0.3 s; the first that opens takes the sounds over, from the first not heard (one begun
// before the server went plays again whole), and keying goes on from there.
//
// A stalled server, for however long: the stream is kept with every sound queued, and the time
// line waits for it (see TimeLine), so what is placed is never more than the lead ahead of the
// ear and plays whole once the server takes samples again. Release() and the destructor wait
// at most releaseWaitUs for the stream to play out and close, and not at all for one that is
// still opening or has taken nothing for stallUs; a feeder thread that a server still holds is
// left behind, detached.
//
// All public calls are made from one thread (the user-interface thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sound/audio_backend.h"
#include "sound/resample.h"
#include "sound/sound_output.h"
#include "sound/stream_feeder.h"
#include "sound/time_line.h"
#include "sound/time_source.h"

namespace keylark {

struct AudioOutputOptions {
    // Tried in order at each open; the first that opens is used.
    std::vector<AudioBackendFactory> backends;
    // Real time; SteadyTime() when null.
    TimeSource* time = nullptr;

    std::int32_t streamRate = 48000;  // [Hz]
    // A sound placed at logical now must reach the stream before the feeder does: the lead over
    // the buffer covers the slack, one chunk and a margin for a late caller. The buffer is what
    // the sound server is asked to hold: 40 ms, taken 10 ms at a time, lets the server wake
    // about as often as the feeder writes, and covers a feeder that runs late on a busy machine.
    std::int32_t chunkFrames = 480;         // what the feeder writes at a time (10 ms)
    std::int32_t bufferFrames = 1920;       // the stream's buffer (40 ms)
    std::int32_t leadFrames = 7200;         // logical time ahead of what is heard (150 ms)
    std::int32_t slackFrames = 4320;        // idle time after which logical time catches up (90 ms)
    std::int32_t idleCloseFrames = 144000;  // nothing played for this long closes the stream (3 s)

    std::int64_t openWaitUs = 200'000;     // the longest the caller waits for an open
    std::int64_t stallUs = 250'000;        // no write for this long: the server has stalled
    std::int64_t releaseWaitUs = 400'000;  // the longest Release() waits for the stream to close
};

// Pulse first, then ALSA, steady time.
AudioOutputOptions DefaultAudioOptions();

class AudioOutput final : public SoundOutput {
  public:
    AudioOutput();
    explicit AudioOutput(AudioOutputOptions options);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // SoundPlayer: synchronous, placed at NowUs().
    void PlayWaveImage(std::span<const std::uint8_t> image) override;
    // 16-bit signed or 8-bit unsigned mono PCM at any rate (speech, beeps), resampled to the
    // stream and placed on the time line like a tone.
    void PlayPcm(const PcmBlock& block) override;
    // Frames at the stream rate, synchronous.
    void PlayFrames(std::span<const std::int16_t> frames);

    // Pacer: silence of `ms` in the same stream (a negative length waits nothing).
    void Wait(std::int32_t ms) override;

    // PlaybackClock [µs].
    std::int64_t NowUs() override;
    std::int64_t RealDelayUntilUs(std::int64_t logicalUs) override;
    void AdvanceTo(std::int64_t logicalUs) override;

    std::uint64_t Mark() override;
    bool Withdraw(std::uint64_t mark) override;
    void WhenHeard(std::function<void()> cue) override;
    void AfterHeard(std::function<void()> cue) override;
    void StepEnded() override { line_.StepEnded(); }
    std::int64_t RunDueCues() override;
    void RetryAfterFailure() override;
    std::vector<OpenFailure> TakeFailure() override;
    void SetBlocking(bool blocking) override { blocking_ = blocking; }
    void FadeOut() override;
    // HeardLine; a stalled (or lost) server does not hold the caller: it returns at once then.
    void WaitUntilHeard() override;

    // Closes the stream once what is placed has been played, waiting at most releaseWaitUs.
    void Release();

    bool StreamOpen();
    // True after a refused open or a failed stream, until RetryAfterFailure().
    bool OpenFailed();
    // Sound queued for the stream and not yet taken by the feeder [frames].
    std::int64_t QueuedFrames() const;
    std::int32_t StreamRate() const { return options_.streamRate; }

  private:
    // Looks at the feeder: takes a stream that has opened onto the time line, lets go of one that
    // has closed or failed, gives up one that has stalled for too long.
    void Refresh(std::int64_t nowUs);
    // Drops the feeder; the time line goes on in steady time from `atUs`.
    void DropStream(std::int64_t atUs);
    // Starts a feeder unless there is one or the last open was refused; waits a little for it.
    void EnsureStream();
    void StartFeeder();
    // A stream has opened after the last one was lost: it takes over the sounds not heard.
    void TakeOver(const StreamFeeder::Progress& p);
    // Places a sound of `frames` stream frames, made by `make` (silence without one), at logical
    // now and returns when real time reaches its end.
    using FramesMaker = std::function<std::vector<std::int16_t>()>;
    void PlaceAndWait(std::int64_t frames, const FramesMaker& make);
    void WaitUntilLogical(std::int64_t logicalEnd);
    // Runs the due cues; the real time of the next [µs], -1 for none.
    std::int64_t RunCues();

    AudioOutputOptions options_;
    TimeSource& time_;
    TimeLine line_;
    std::unique_ptr<StreamFeeder> feeder_;
    StreamView view_;             // the stream as last seen (closed while none is on the time line)
    std::int64_t shiftSeen_ = 0;  // the feeder's move after stalls, as the time line has it
    // The server went while the stream played: the sounds it may not have played (at the lost
    // stream's positions, from carriedFrom_ on) wait for the next; view_ stays the lost
    // stream's, which holds the time line as a stall does.
    bool lost_ = false;
    std::vector<StreamFeeder::Sound> carried_;
    std::int64_t carriedFrom_ = 0;
    std::int64_t retryUs_ = 0;
    bool failed_ = false;  // an open was refused (or a stream failed)
    // Why no stream opened, not yet given to TakeFailure(); whether it was given since the
    // last stream that opened.
    std::vector<OpenFailure> failure_;
    bool failureTold_ = false;
    // An open was refused: what was tried waits to be told, unless it has been since sound
    // last played.
    void NoteRefused();
    StreamFrameConverter converter_;
    bool blocking_ = true;
};

}  // namespace keylark
