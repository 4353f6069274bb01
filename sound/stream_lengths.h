// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// How much of the output's time line a sound or a wait takes, and which tone images the output
// plays: the rules that the audio output and the renderer share, so that a rendered file holds
// the frames the audio output would feed to the device.

#include <cstdint>
#include <optional>
#include <span>

#include "sound/sound_player.h"
#include "sound/wave_image.h"

namespace keylark {

// A sound of `frames` frames at `rate` [Hz] takes whole milliseconds of the time line, as the
// keying engine counts: an image of floor(D × R / 1000) samples is up to one sample short of
// D ms, and at most rates those fractions would add up to a drift of the rhythm. The rest of its
// last millisecond is silence.
inline std::int64_t SoundTimeLineFrames(std::int64_t frames, std::int32_t rate) {
    const std::int64_t r = rate;
    return (frames * 1000 + r - 1) / r * r / 1000;
}

// The fade that ends a sound cut short (a close; the sidetone's key-up) [ms]: a linear ramp to
// silence, so that the cut makes no click.
inline constexpr std::int32_t kCloseFadeMs = 8;

// A wait of `ms` [ms] at `rate` [Hz]; nothing for a length <= 0.
inline std::int64_t WaitFrames(std::int32_t ms, std::int32_t rate) {
    return ms > 0 ? std::int64_t{ms} * rate / 1000 : 0;
}

// The PCM of a wave image that the output plays (mono, a rate that fits); nothing for another.
inline std::optional<PcmBlock> PlayableImage(std::span<const std::uint8_t> image) {
    const std::optional<WaveFormat> format = ReadWaveImage(image);
    if (!format || format->channels != 1 || format->sampleRate > 0x7FFFFFFF) return std::nullopt;
    return PcmBlock{static_cast<std::int32_t>(format->sampleRate), format->bitsPerSample,
                    format->data};
}

}  // namespace keylark
