// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/tone_synthesis.h"

#include "keying/whole_number.h"
#include "sound/wave_image.h"

namespace keylark {

// Plays one tone per call, taking the sample rate afresh from the window, refusing tones too high
// for it, and otherwise handing the player an image. Images come from a short list ordered by last
// use, which ImageOf searches, reorders and refills.
std::string SampleRateTooLowMessage(std::int32_t sampleRate) {
    return "Sample rate " + std::to_string(sampleRate) + "  too Low";
}

void ToneSynthesis::PlayTone(std::int32_t frequencyHz, std::int32_t durationMs,
                             std::uint8_t amplitude) {
    sampleRate_ = StrToInt(window_.SampleRateText());
    // F > R × 0.6 in exact arithmetic: 5F > 3R (both sides fit in 64 bits).
    if (std::int64_t{5} * frequencyHz > std::int64_t{3} * sampleRate_) {
        window_.ShowMessage(SampleRateTooLowMessage(sampleRate_));
        return;
    }
    player_.PlayWaveImage(ImageOf(frequencyHz, durationMs, amplitude, sampleRate_));
}

const std::vector<std::uint8_t>& ToneSynthesis::ImageOf(std::int32_t frequencyHz,
                                                        std::int32_t durationMs,
                                                        std::uint8_t amplitude,
                                                        std::int32_t sampleRate) {
    // A dot, a dash, and the tones of a setting changed during a run.
    constexpr std::size_t kKeep = 8;
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->frequencyHz == frequencyHz && it->durationMs == durationMs &&
            it->amplitude == amplitude && it->sampleRate == sampleRate) {
            if (it != kept_.begin()) {
                // Moved out before the erase, which destroys the element and invalidates the
                // iterator; the image's bytes are not copied.
                Kept found = std::move(*it);
                kept_.erase(it);
                kept_.push_front(std::move(found));
            }
            return kept_.front().image;
        }
    }
    ++built_;
    // The back is the tone unused for longest. The reference returned may die in a later call, so
    // it must be used before then.
    if (kept_.size() >= kKeep) kept_.pop_back();
    kept_.push_front({frequencyHz, durationMs, sampleRate, amplitude,
                      BuildWaveImage(frequencyHz, durationMs, amplitude, sampleRate)});
    return kept_.front().image;
}

}  // namespace keylark
