// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The sound card tone of one element: a sine tone built as a wave image and played from memory.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sound/sound_player.h"

namespace keylark {

// What the tone synthesis needs from the main window.
class ToneSynthesisWindow {
  public:
    virtual ~ToneSynthesisWindow() = default;
    // The text of the sample-rate field Edit8 (UTF-8), read at every tone.
    virtual std::string SampleRateText() const = 0;
    // Shows `text` in a modal message box and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
};

// Whether a tone of `frequencyHz` keeps its pitch in samples at `sampleRate` [Hz]: below half the
// rate. (The window plays up to 0.6 × the rate, as its check allows, and what sounds above half
// the rate is the tone folded over to another pitch.)
constexpr bool ToneFitsSampleRate(std::int64_t frequencyHz, std::int64_t sampleRate) {
    return 2 * frequencyHz < sampleRate;
}

// The message of the sample-rate check, "Sample rate %d  too Low" with `sampleRate` for %d.
std::string SampleRateTooLowMessage(std::int32_t sampleRate);

// The tone synthesis of the main window: reads Edit8 and shows its message through `window`,
// plays through `player`; both outlive it. A text keys the same dot and dash over and over: the
// images of the last few tones are kept (by frequency, length, amplitude and sample rate, all that
// decides an image's bytes), so that the same tone is not built twice. Used on one thread.
class ToneSynthesis {
  public:
    ToneSynthesis(ToneSynthesisWindow& window, SoundPlayer& player)
        : window_(window), player_(player) {}

    // Sounds a sine tone of `frequencyHz` for `durationMs` at `amplitude` (0..127) and returns
    // when it has been played:
    // 1. SampleRate := StrToInt(Edit8); a text that is not a whole number throws KeylarkError
    //    "'<text>' 不是有效的整数值" before any sound.
    // 2. If F > R × 0.6 (as real numbers): shows "Sample rate %d  too Low" with R and returns,
    //    after the user has closed the message, without sound. Checked at every call.
    // 3. Builds the wave image (BuildWaveImage) and plays it synchronously from memory.
    void PlayTone(std::int32_t frequencyHz, std::int32_t durationMs, std::uint8_t amplitude);

    // The sample rate of the last tone [Hz], read from Edit8 at every call of PlayTone. It
    // travels with the tone synthesis: the window's keyers share the keying session's, a
    // renderer has its own.
    std::int32_t SampleRate() const { return sampleRate_; }

    // How many images have been built (not found among the kept ones).
    std::int64_t ImagesBuilt() const { return built_; }

  private:
    struct Kept {
        std::int32_t frequencyHz, durationMs, sampleRate;
        std::uint8_t amplitude;
        std::vector<std::uint8_t> image;
    };
    // The image of the tone, built once while it is among the last few used.
    const std::vector<std::uint8_t>& ImageOf(std::int32_t frequencyHz, std::int32_t durationMs,
                                             std::uint8_t amplitude, std::int32_t sampleRate);

    ToneSynthesisWindow& window_;
    SoundPlayer& player_;
    std::deque<Kept> kept_;  // the most recently used first
    std::int64_t built_ = 0;
    std::int32_t sampleRate_ = 0;
};

}  // namespace keylark
