// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/tone_synthesis.h"

#include "keying/whole_number.h"
#include "sound/wave_image.h"

namespace keylark {

thread_local std::int32_t SampleRate = 0;

std::string SampleRateTooLowMessage(std::int32_t sampleRate) {
    return "Sample rate " + std::to_string(sampleRate) + "  too Low";
}

void ToneSynthesis::PlayTone(std::int32_t frequencyHz, std::int32_t durationMs,
                             std::uint8_t amplitude) {
    SampleRate = StrToInt(window_.SampleRateText());
    // F > R × 0.6 in exact arithmetic: 5F > 3R (both sides fit in 64 bits).
    if (std::int64_t{5} * frequencyHz > std::int64_t{3} * SampleRate) {
        window_.ShowMessage(SampleRateTooLowMessage(SampleRate));
        return;
    }
    const std::vector<std::uint8_t> image =
        BuildWaveImage(frequencyHz, durationMs, amplitude, SampleRate);
    player_.PlayWaveImage(image);
}

}  // namespace keylark
