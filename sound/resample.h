// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Conversion of mono PCM blocks to the audio output's stream format.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sound/sound_player.h"

namespace keylark {

// Every block goes into the stream at this share of full scale: resampling rings at a tone's
// abrupt edges (a little over the input's peak), and the headroom keeps even a full-volume tone
// clear of clipping.
inline constexpr double kStreamGain = 0.75;

// The block as signed 16-bit frames at `streamRate` [Hz], resampled with libsamplerate and
// scaled by kStreamGain. The result holds exactly round(n × streamRate / block rate) frames for
// n input samples, so that the sound lasts as long as the block. 8-bit samples are unsigned with
// their mid level at 127, the silence of the tone images, so that silence in the stream (0) and
// a tone's midpoint are the same level. Nothing for a block it cannot take (a rate <= 0, a
// sample size other than 8 or 16 bits).
std::optional<std::vector<std::int16_t>> ToStreamFrames(const PcmBlock& block,
                                                        std::int32_t streamRate);

// The number of stream frames that `samples` samples at `sampleRate` last, rounded to nearest.
std::int64_t StreamFrameCount(std::int64_t samples, std::int32_t sampleRate,
                              std::int32_t streamRate);

// Converts blocks as ToStreamFrames does and keeps the last few tones (for the audio output and
// the renderer): a text keys the same dot
// and dash over and over, and at the same settings they are the same samples, so each is
// resampled once. A block is found again by its contents (rate, sample size and every byte): a
// changed setting (frequency, speed, volume, sample rate) makes another block, which is converted
// afresh. Only 8-bit blocks (the tones' wave images) are kept; speech differs a little at every
// call and is converted each time. Used on one thread.
class StreamFrameConverter {
  public:
    explicit StreamFrameConverter(std::int32_t streamRate, std::size_t keep = 4)
        : streamRate_(streamRate), keep_(keep) {}

    // The block at the stream rate; nothing for a block that ToStreamFrames cannot take. Valid
    // until the next call.
    const std::vector<std::int16_t>& Convert(const PcmBlock& block);

    // How many blocks have been resampled (not found among the kept ones).
    std::int64_t Conversions() const { return conversions_; }

  private:
    struct Kept {
        std::int32_t sampleRate = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> frames;
    };

    std::int32_t streamRate_;
    std::size_t keep_;
    std::deque<Kept> kept_;             // the most recently used first
    std::vector<std::int16_t> latest_;  // the last block that is not kept
    std::int64_t conversions_ = 0;
};

}  // namespace keylark
