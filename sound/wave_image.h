// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The RIFF/WAVE images of the sound card tones: built in memory for every element, handed to the
// audio output, never written to a file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace keylark {

// The four chunk tags and the channel count of the tone images.
inline constexpr char kRiffTag[4] = {'R', 'I', 'F', 'F'};
inline constexpr char kWaveTag[4] = {'W', 'A', 'V', 'E'};
inline constexpr char kFmtTag[4] = {'f', 'm', 't', ' '};
inline constexpr char kDataTag[4] = {'d', 'a', 't', 'a'};
inline constexpr std::uint16_t kToneChannels = 1;

// Length of a tone image's header [bytes]: RIFF header, the 18-byte format block, data header.
inline constexpr std::size_t kWaveHeaderBytes = 46;

// Number of samples of a tone of `durationMs` at `sampleRate` [Hz]: (D × R) / 1000, the product
// taken in 32-bit arithmetic (wrapping, as a 32-bit machine product does; no overflow within the
// field limits: 3000 ms × 99999 Hz = 299 997 samples), the division truncating toward zero.
std::int32_t ToneSampleCount(std::int32_t durationMs, std::int32_t sampleRate);

// Sample i of a tone, by its definition: (trunc(sin(i × ω / R) × A) + 127) mod 256 with
// ω = F × 2π held as a double and the product i × ω and the quotient formed in extended
// precision.
std::uint8_t ToneSample(std::uint32_t i, std::int32_t frequencyHz, std::uint8_t amplitude,
                        std::int32_t sampleRate);

// The complete image of a sine tone: the 46-byte header (format block of 18 bytes, PCM, mono,
// 8 bits, `sampleRate` samples per second) followed by N = ToneSampleCount(D, R) unsigned
// bytes, sample i being ToneSample(i, F, A, R). No pad byte follows an odd N. A negative N
// (negative duration or rate) gives a header-only image with an empty data chunk, as N = 0
// does. The sine is followed by a rotation in double precision, re-anchored every few samples;
// a sample whose product with A lies too near a whole number for that precision to decide its
// truncation is taken from ToneSample, so the bytes are ToneSample's, at a fraction of the cost.
std::vector<std::uint8_t> BuildWaveImage(std::int32_t frequencyHz, std::int32_t durationMs,
                                         std::uint8_t amplitude, std::int32_t sampleRate);

// What the player needs from an image's header.
struct WaveFormat {
    std::uint32_t sampleRate = 0;  // [Hz]
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;     // 8 (unsigned) or 16 (signed little-endian)
    std::span<const std::uint8_t> data;  // the sample bytes of the data chunk
};

// Reads a RIFF/WAVE image held in memory: PCM format block of 16 or 18 (or more) bytes, chunks
// in any order, unknown chunks skipped, a data chunk that claims more than the image holds cut
// to what is there. Returns nothing for an image that is not RIFF/WAVE PCM.
std::optional<WaveFormat> ReadWaveImage(std::span<const std::uint8_t> image);

}  // namespace keylark
