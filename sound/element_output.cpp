// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/element_output.h"

#include <vector>

namespace keylark {

void ElementOutputFormCreate(KeyingVolume& volume) {
    volume.Amplitude = kStartAmplitude;
}

void TrackBar1Change(KeyingVolume& volume, std::int32_t position) {
    volume.Amplitude = 127 - position;
}

namespace {

// The speaker substitute's rate and level: a quarter of full scale, for a square wave about as
// loud as a full-volume sine.
constexpr std::int32_t kBeepRate = 48000;
constexpr std::int16_t kBeepLevel = 8192;

}  // namespace

void SpeakerBeep(SoundPlayer& player, std::int32_t frequencyHz, std::int32_t durationMs) {
    if (frequencyHz < kSpeakerMinHz || frequencyHz > kSpeakerMaxHz || durationMs <= 0) return;
    const std::int64_t frames = std::int64_t{durationMs} * kBeepRate / 1000;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * 2);
    // Square wave starting at phase 0: high for the first half of each period. The phase is
    // counted in whole frames × frequency, so it stays exact over any length.
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t phase = (i * frequencyHz) % kBeepRate;  // of kBeepRate per period
        const std::int16_t v = phase < kBeepRate / 2 ? kBeepLevel : -kBeepLevel;
        const auto u = static_cast<std::uint16_t>(v);
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(u & 0xFF);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(u >> 8);
    }
    player.PlayPcm({kBeepRate, 16, bytes});
}

void DeviceElementOutput::PlayElement(std::int32_t toneHz, std::int32_t lengthMs) {
    if (lengthMs < 0) return;
    // The two devices are tested one after the other, each with its own test.
    if (panel_.SoundCardSelected()) {
        tone_.PlayTone(toneHz, lengthMs, static_cast<std::uint8_t>(volume_.Amplitude));
    }
    if (panel_.SpeakerSelected()) {
        SpeakerBeep(speaker_, toneHz, lengthMs);
    }
}

void DeviceElementOutput::PlayDot(std::int32_t toneHz, const KeyingTimings& timings) {
    PlayElement(toneHz, timings.DotMs);
}

void DeviceElementOutput::PlayDash(std::int32_t toneHz, const KeyingTimings& timings) {
    PlayElement(toneHz, timings.DashMs);
}

void DeviceElementOutput::ElementGap(const KeyingTimings& timings) {
    if (timings.ElementGapMs > 0) pacer_.Wait(timings.ElementGapMs);
}

}  // namespace keylark
