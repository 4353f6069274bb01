#pragma once

// The audio output: one long-lived stream, fed without pause by a feeder thread, on which tones,
// beeps, speech and the keying engine's waits are placed back to back on a logical time line.
//
// Every blocking call places its sound (or its silence) at the logical time NowUs() and returns
// when real time reaches the real time of its end; logical now is then exactly that end. The
// logical clock runs a constant lead ahead of what is being written to the stream, so the next
// call's sound is queued before the feeder gets there: the rhythm that is heard is the rhythm
// asked for, sample for sample, whatever the user-interface thread does between two calls (up to
// the slack). After the thread has been idle for longer than the slack, logical now catches up
// with real time. Without a stream (no server, no device) the clock is plain steady time: waits
// sleep, sound returns at once. Every sound takes a whole number of milliseconds of the time line
// (the rest of its last millisecond is silence), so that images whose sample count was truncated
// keep the engine's rhythm exactly.
//
// The stream is opened by the first sound or wait (PulseAudio first, ALSA "default" after) and
// closed after a few seconds with nothing to play. A refused open is remembered: the output stays
// silent, without retrying, until RetryAfterFailure() (the window calls it at each start of
// playback).
//
// All public calls are made from one thread (the user-interface thread).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "sound/audio_backend.h"
#include "sound/sound_player.h"
#include "sound/time_source.h"

namespace keylark {

struct AudioOutputOptions {
    // Tried in order at each open; the first that opens is used.
    std::vector<AudioBackendFactory> backends;
    // Real time; SteadyTime() when null.
    TimeSource* time = nullptr;
    // With a feeder thread (the program); without one (tests) the calls on the output feed the
    // stream themselves, which makes a run in virtual time deterministic.
    bool feederThread = true;

    std::int32_t streamRate = 48000;  // [Hz]
    // A sound placed at logical now must reach the stream before the feeder does: the lead over
    // the buffer covers the slack, one chunk and a margin for a late caller. Chunks of 10 ms keep
    // the wake-ups of the feeder and the sound server at 100 a second.
    std::int32_t chunkFrames = 480;         // what the feeder writes at a time (10 ms)
    std::int32_t bufferFrames = 960;        // the stream's buffer (20 ms)
    std::int32_t leadFrames = 3120;         // logical time ahead of what is heard (65 ms)
    std::int32_t slackFrames = 1200;        // idle time after which logical time catches up (25 ms)
    std::int32_t idleCloseFrames = 144000;  // nothing played for this long closes the stream (3 s)
};

// Pulse first, then ALSA, steady time, with a feeder thread.
AudioOutputOptions DefaultAudioOptions();

class AudioOutput final : public SoundPlayer, public Pacer, public PlaybackClock {
  public:
    AudioOutput();
    explicit AudioOutput(AudioOutputOptions options);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // SoundPlayer: synchronous, placed at NowUs().
    void PlayWaveImage(std::span<const std::uint8_t> image) override;
    void PlayPcm(const PcmBlock& block) override;
    // Frames at the stream rate, synchronous.
    void PlayFrames(std::span<const std::int16_t> frames);

    // Pacer: silence of `ms` in the same stream (a negative length waits nothing).
    void Wait(std::int32_t ms) override;

    // PlaybackClock [µs].
    std::int64_t NowUs() override;
    std::int64_t RealDelayUntilUs(std::int64_t logicalUs) override;
    void AdvanceTo(std::int64_t logicalUs) override;

    // Display cues. The logical clock runs ahead of what is heard by the lead, so a display that
    // belongs with the sound placed next is painted when that sound is heard: WhenHeard(cue) runs
    // `cue` on the calling thread once the sound placed at logical now reaches the ear (at once
    // without a stream), from inside the blocking calls of that thread or from RunDueCues().
    void WhenHeard(std::function<void()> cue);
    // Runs the cues that are due; returns the real delay until the next one [µs], -1 for none.
    std::int64_t RunDueCues();

    // Allows the next sound to try opening a stream again after a refused open.
    void RetryAfterFailure();
    // Closes the stream now (it is otherwise closed after idleCloseFrames of silence).
    void Release();

    bool StreamOpen() const;
    // True after a refused open, until RetryAfterFailure().
    bool OpenFailed() const;
    std::int32_t StreamRate() const { return options_.streamRate; }

    // Without a feeder thread: feeds the stream up to the present (tests call this after moving
    // virtual time on, as the thread would have done meanwhile).
    void Pump();

  private:
    struct Segment {
        std::int64_t start;  // stream position [frames]
        std::vector<std::int16_t> frames;
    };

    // Positions are in stream frames; a logical position l is at stream position l + offset_.
    // The logical frame that real time `nowUs` maps to.
    std::int64_t RealNowLocked(std::int64_t nowUs) const;
    // Logical now, caught up with real time after an idle spell.
    std::int64_t LogicalNowLocked(std::int64_t nowUs);
    bool EnsureOpenLocked(std::unique_lock<std::mutex>& lock, std::int64_t nowUs);
    // Places `frames` (or, with none, `silentFrames` of silence) at logical now and returns when
    // real time reaches its end.
    void PlaceAndWait(std::vector<std::int16_t> frames, std::int64_t silentFrames);
    void WaitUntilLogical(std::unique_lock<std::mutex>& lock, std::int64_t logicalEnd);
    // The logical frame being heard at real time `nowUs`.
    std::int64_t HeardNowLocked(std::int64_t nowUs) const;
    // Runs the due cues with the lock released; the real delay until the next [µs], -1 for none.
    std::int64_t RunDueCuesLocked(std::unique_lock<std::mutex>& lock);
    // One step of the feeder: closes the stream (and returns false) when it has been idle long
    // enough, has been asked to close or has failed; otherwise writes one chunk.
    bool FeedStepLocked(std::unique_lock<std::mutex>& lock, AudioBackend& backend);
    // Marks the stream closed and moves the clock onto steady time from real time `atUs`.
    void MarkClosedLocked(std::int64_t atUs);
    void PumpLocked(std::unique_lock<std::mutex>& lock);
    void FeederLoop(std::unique_ptr<AudioBackend> backend);
    std::int64_t FramesToUs(std::int64_t frames) const;
    std::int64_t UsToFrames(std::int64_t us) const;
    std::int64_t AheadFrames() const { return options_.leadFrames - options_.bufferFrames; }

    AudioOutputOptions options_;
    TimeSource& time_;

    mutable std::mutex mutex_;
    std::condition_variable progress_;  // a chunk has been written, or the stream has closed
    std::thread feeder_;
    std::unique_ptr<AudioBackend> backend_;  // without a feeder thread: the open stream

    bool open_ = false;
    bool failed_ = false;  // an open was refused (or a stream failed)
    struct Cue {
        std::int64_t logical;  // [frames]
        std::function<void()> run;
    };
    std::deque<Cue> cues_;             // in logical order; touched by the calling thread only
    std::int64_t wakeAt_ = INT64_MAX;  // write position at which the waiting caller is woken
    bool closeRequested_ = false;      // Release(): close once what is queued has been written

    std::int64_t logical_ = 0;  // logical now [frames]
    // Without a stream: logical frame anchorLogical_ was at real time anchorUs_.
    std::int64_t anchorLogical_ = 0;
    std::int64_t anchorUs_ = 0;
    // With a stream.
    std::int64_t openedUs_ = 0;    // real time of the open
    std::int64_t offset_ = 0;      // stream position of logical 0
    std::int64_t taken_ = 0;       // stream position up to which the feeder has taken frames
    std::int64_t written_ = 0;     // stream position up to which the writes have returned
    std::int64_t writtenUs_ = 0;   // real time of that return
    std::int64_t lastUseEnd_ = 0;  // stream position of the end of the last sound or wait
    std::deque<Segment> queue_;    // sounds not yet taken whole, in stream order
};

}  // namespace keylark
