// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The synchronous sound entries that tones, speaker beeps and speech go through.

#include <cstdint>
#include <span>

namespace keylark {

// A block of mono PCM at any rate.
struct PcmBlock {
    std::int32_t sampleRate = 0;  // [Hz]
    int bitsPerSample = 16;       // 8: unsigned bytes; 16: signed little-endian
    std::span<const std::uint8_t> bytes;
};

// Plays sound and returns when it has been played. Sound that cannot be played (no device, a
// format it does not take) is dropped without a message and the call returns at once.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // A RIFF/WAVE image held in memory (8-bit unsigned or 16-bit signed, mono).
    virtual void PlayWaveImage(std::span<const std::uint8_t> image) = 0;
    // A block of PCM (16-bit signed mono at any rate, e.g. synthesised speech), resampled to the
    // output as needed and placed on the output's time line like a tone: it starts where the
    // last sound or wait ended and the call returns when it has been heard to its end.
    virtual void PlayPcm(const PcmBlock& block) = 0;
};

}  // namespace keylark
