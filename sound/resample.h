#pragma once

// Conversion of mono PCM blocks to the audio output's stream format.

#include <cstdint>
#include <optional>
#include <vector>

#include "sound/sound_player.h"

namespace keylark {

// The block as signed 16-bit frames at `streamRate` [Hz], resampled with libsamplerate. The
// result holds exactly round(n × streamRate / block rate) frames for n input samples, so that the
// sound lasts as long as the block. Nothing for a block it cannot take (a rate <= 0, a sample
// size other than 8 or 16 bits).
std::optional<std::vector<std::int16_t>> ToStreamFrames(const PcmBlock& block,
                                                        std::int32_t streamRate);

// The number of stream frames that `samples` samples at `sampleRate` last, rounded to nearest.
std::int64_t StreamFrameCount(std::int64_t samples, std::int32_t sampleRate,
                              std::int32_t streamRate);

}  // namespace keylark
