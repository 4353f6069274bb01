#pragma once

// Conversion of mono PCM blocks to the audio output's stream format.

#include <cstdint>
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

}  // namespace keylark
