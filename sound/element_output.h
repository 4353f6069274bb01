// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The element output: dots, dashes and element gaps on the device chosen in the main window
// (sound card first, then speaker, each with its own test), and the volume setting.

#include <cstdint>

#include "keying/keying_timings.h"
#include "keying/sequencer_ports.h"
#include "sound/sound_player.h"
#include "sound/tone_synthesis.h"

namespace keylark {

// The amplitude the window starts with.
inline constexpr std::int32_t kStartAmplitude = 7;

// The volume of the sound card tones: Amplitude, 0..127, handed to PlayTone as its 8-bit
// amplitude. It travels with the keyers that play at it: the window's keyers share the keying
// session's; a renderer has its own.
struct KeyingVolume {
    std::int32_t Amplitude = kStartAmplitude;
};

// The main window's creation: Amplitude := 7 (the slider starts at 120 but is not read here).
void ElementOutputFormCreate(KeyingVolume& volume);

// The volume slider TrackBar1 changed: Amplitude := 127 − position (top end 0 is the loudest).
void TrackBar1Change(KeyingVolume& volume, std::int32_t position);

// The range of frequencies the PC speaker takes [Hz]; outside it a beep sounds nothing and
// takes no time.
inline constexpr std::int32_t kSpeakerMinHz = 37;
inline constexpr std::int32_t kSpeakerMaxHz = 32767;

// What stands in for the PC speaker: a square wave of `frequencyHz` for `durationMs`, at a fixed
// level (the volume setting does not apply), played synchronously through `player`. A frequency
// outside kSpeakerMinHz..kSpeakerMaxHz or a duration <= 0 plays nothing and returns at once.
void SpeakerBeep(SoundPlayer& player, std::int32_t frequencyHz, std::int32_t durationMs);

// keylark::ElementOutput over the tone synthesis (sound card) and SpeakerBeep (speaker), with
// the element gap as a wait of the pacer. The tone and the timings come with each call, the
// device choice is read from the panel and the amplitude from `volume` at every call; a negative
// length is skipped (no sound, no wait). Everything it uses comes in here and outlives it.
class DeviceElementOutput final : public ElementOutput {
  public:
    DeviceElementOutput(const KeyingPanel& panel, ToneSynthesis& tone, SoundPlayer& speaker,
                        Pacer& pacer, const KeyingVolume& volume)
        : panel_(panel), tone_(tone), speaker_(speaker), pacer_(pacer), volume_(volume) {}

    void PlayDot(std::int32_t toneHz, const KeyingTimings& timings) override;
    void PlayDash(std::int32_t toneHz, const KeyingTimings& timings) override;
    void ElementGap(const KeyingTimings& timings) override;

  private:
    void PlayElement(std::int32_t toneHz, std::int32_t lengthMs);

    const KeyingPanel& panel_;
    ToneSynthesis& tone_;
    SoundPlayer& speaker_;
    Pacer& pacer_;
    const KeyingVolume& volume_;
};

}  // namespace keylark
