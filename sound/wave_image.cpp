// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/wave_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace keylark {
namespace {

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[4]) {
    out.insert(out.end(), tag, tag + 4);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool TagAt(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[4]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

double Omega(std::int32_t frequencyHz) {
    return static_cast<double>(frequencyHz) * 2.0 * std::numbers::pi;
}

std::uint8_t SampleOf(int v) {
    return static_cast<std::uint8_t>((v + 127) & 0xFF);
}

// How far from a whole number s × A must lie for the double-precision rotation to decide its
// truncation. Up to a phase of kFastPhase the rotation's error in s stays below 1e-9 (an anchor's
// phase, i × ω / R rounded twice, is off by at most 2 ulp of 2e6 rad, 5e-10; kAnchorEvery
// rotations add a few ulp of 1 each), so below 1.3e-7 in s × A; the margin is more than seven
// times that. Longer phases (far beyond the field limits) are taken sample by sample.
constexpr double kUndecided = 1e-6;
constexpr double kFastPhase = 2e6;  // [rad]
// Samples between two anchors, at which sin and cos are taken afresh.
constexpr std::uint32_t kAnchorEvery = 64;

void AppendToneSamples(std::vector<std::uint8_t>& out, std::uint32_t n, std::int32_t frequencyHz,
                       std::uint8_t amplitude, std::int32_t sampleRate) {
    if (n == 0) return;
    const double a = amplitude;
    if (amplitude == 0) {
        out.insert(out.end(), n, SampleOf(0));
        return;
    }
    const double omega = Omega(frequencyHz);
    const double rate = sampleRate;
    const double step = omega / rate;
    if (std::abs(step) * n > kFastPhase) {
        for (std::uint32_t i = 0; i < n; ++i) {
            out.push_back(ToneSample(i, frequencyHz, amplitude, sampleRate));
        }
        return;
    }
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    double c = 1.0, s = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i % kAnchorEvery == 0) {
            const double phase = static_cast<double>(i) * omega / rate;
            c = std::cos(phase);
            s = std::sin(phase);
        } else {
            const double next = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = next;
        }
        const double x = s * a;
        const double whole = std::round(x);
        if (whole != 0.0 && std::abs(x - whole) < kUndecided) {
            out.push_back(ToneSample(i, frequencyHz, amplitude, sampleRate));
        } else {
            out.push_back(SampleOf(static_cast<int>(x)));
        }
    }
}

}  // namespace

std::uint8_t ToneSample(std::uint32_t i, std::int32_t frequencyHz, std::uint8_t amplitude,
                        std::int32_t sampleRate) {
    const double omega = Omega(frequencyHz);
    const long double s =
        std::sin(static_cast<long double>(i) * omega / static_cast<long double>(sampleRate));
    // |s × A| <= 255, so the truncation always fits.
    return SampleOf(static_cast<int>(s * static_cast<long double>(amplitude)));
}

std::int32_t ToneSampleCount(std::int32_t durationMs, std::int32_t sampleRate) {
    // The product wraps as a 32-bit machine product would; computed unsigned, so without UB.
    const std::uint32_t product =
        static_cast<std::uint32_t>(durationMs) * static_cast<std::uint32_t>(sampleRate);
    // The cast back to signed comes before the division, so a product of 2^31 turns negative. 50
    // ms at 11025 Hz give 551250 / 1000 = 551 samples.
    return static_cast<std::int32_t>(product) / 1000;
}

std::vector<std::uint8_t> BuildWaveImage(std::int32_t frequencyHz, std::int32_t durationMs,
                                         std::uint8_t amplitude, std::int32_t sampleRate) {
    const std::int32_t signedCount = ToneSampleCount(durationMs, sampleRate);
    const std::uint32_t n = signedCount > 0 ? static_cast<std::uint32_t>(signedCount) : 0;
    constexpr std::uint16_t kBitsPerSample = 8;
    constexpr std::uint16_t kBlockAlign = kToneChannels * kBitsPerSample / 8;

    std::vector<std::uint8_t> image;
    image.reserve(kWaveHeaderBytes + n);
    PutTag(image, kRiffTag);
    PutU32(image, n + 38);
    PutTag(image, kWaveTag);
    PutTag(image, kFmtTag);
    PutU32(image, 18);
    PutU16(image, 1);  // PCM
    PutU16(image, kToneChannels);
    PutU32(image, static_cast<std::uint32_t>(sampleRate));
    PutU32(image, static_cast<std::uint32_t>(kBlockAlign) * static_cast<std::uint32_t>(sampleRate));
    PutU16(image, kBlockAlign);
    PutU16(image, kBitsPerSample);
    PutU16(image, 0);  // no extra format bytes
    PutTag(image, kDataTag);
    PutU32(image, n);

    AppendToneSamples(image, n, frequencyHz, amplitude, sampleRate);
    return image;
}

std::optional<WaveFormat> ReadWaveImage(std::span<const std::uint8_t> image) {
    if (image.size() < 12 || !TagAt(image, 0, kRiffTag) || !TagAt(image, 8, kWaveTag)) {
        return std::nullopt;
    }
    std::optional<WaveFormat> format;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= image.size()) {
        const std::uint32_t size = GetU32(image, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = image.size() - body;
        if (TagAt(image, at, kFmtTag)) {
            // The block must both claim and hold 16 bytes, because the last field read below ends
            // at offset 16.
            if (size < 16 || available < 16) return std::nullopt;
            if (GetU16(image, body) != 1) return std::nullopt;  // PCM only
            format.emplace();
            format->channels = GetU16(image, body + 2);
            format->sampleRate = GetU32(image, body + 4);
            format->bitsPerSample = GetU16(image, body + 14);
            haveFormat = true;
        } else if (TagAt(image, at, kDataTag)) {
            if (!haveFormat) return std::nullopt;
            // The span points into the caller's image, which must outlive the returned format.
            format->data = image.subspan(body, std::min<std::size_t>(size, available));
            return format;
        }
        if (size > available) break;
        // A 5-byte chunk takes 6 bytes. After the check above, at can pass the end by the pad byte
        // at most, and the loop condition then ends the walk.
        at = body + size + (size & 1);  // chunks other than the last are padded to even length
    }
    return std::nullopt;
}

}  // namespace keylark
