// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The sound output of a renderer: what the audio output would feed to the device, written to a
// file instead, as fast as it can be made. Tones, beeps, speech and the keying engine's waits go
// back to back on the audio output's own time line, with no real time behind it (logical time
// never waits and never catches up), and each sound takes the same frames and the same length
// as on the device (sound/stream_lengths.h). The frames stream to the sink as they are placed,
// so memory does not grow with the length of the audio.

#include <cstdint>
#include <span>
#include <vector>

#include "keying/playback_clock.h"
#include "keying/sequencer_ports.h"
#include "sound/resample.h"
#include "sound/sound_player.h"
#include "sound/time_line.h"

namespace keylark {

// Where rendered frames go (an encoder), in order, signed 16-bit mono at the output's rate.
// Throws KeylarkError when it cannot take them.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void Write(std::span<const std::int16_t> frames) = 0;
};

// The rate the window's audio output runs its stream at [Hz].
std::int32_t WindowStreamRate();

// The time line runs at the window's stream rate, on which every millisecond of the keying is a
// whole number of frames, whatever the file's rate: each sound is placed where the window places
// it, and written at the nearest frame of the file's rate, so that a file at 11 025 Hz keeps the
// window's rhythm to the frame and does not drift from it over an hour.
class RenderOutput final : public SoundPlayer, public Pacer, public PlaybackClock {
  public:
    // Frames at `rate` [Hz] into `sink`.
    explicit RenderOutput(FrameSink& sink, std::int32_t rate = WindowStreamRate());

    void PlayWaveImage(std::span<const std::uint8_t> image) override;
    void PlayPcm(const PcmBlock& block) override;
    void Wait(std::int32_t ms) override;

    std::int64_t NowUs() override;
    // Nothing is real: every logical time is due at once.
    std::int64_t RealDelayUntilUs(std::int64_t) override { return 0; }
    void AdvanceTo(std::int64_t logicalUs) override;

    // Writes the silence up to logical now, so that the audio ends where the last sound or wait
    // ends.
    void Finish();

    std::int32_t Rate() const { return rate_; }
    // Frames handed to the sink so far [frames at Rate()].
    std::int64_t WrittenFrames() const { return written_; }

  private:
    // Logical now [frames of the time line].
    std::int64_t LineNow();
    // The file's frame at a frame of the time line.
    std::int64_t FileFrame(std::int64_t lineFrame) const;
    void SilenceUntil(std::int64_t frame);
    FrameSink& sink_;
    std::int32_t rate_;
    std::int32_t lineRate_;
    TimeLine line_;
    std::int64_t written_ = 0;
    std::vector<std::int16_t> silence_;
    StreamFrameConverter converter_;  // 8 tones kept: the dot and dash of a few settings
};

}  // namespace keylark
