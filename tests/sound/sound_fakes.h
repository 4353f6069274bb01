// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Stand-ins for the main window's part in the sound output, for the sound tests.

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_player.h"
#include "sound/tone_synthesis.h"

namespace keylark::testing {

// Edit8 and the modal message box. Closing a message takes no time.
class FakeToneWindow : public ToneSynthesisWindow {
  public:
    std::string SampleRateText() const override { return edit8; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    std::string edit8 = "3000";
    std::vector<std::string> messages;
};

// Keeps what it is asked to play.
class CapturingPlayer : public SoundPlayer {
  public:
    void PlayWaveImage(std::span<const std::uint8_t> image) override {
        images.emplace_back(image.begin(), image.end());
    }
    void PlayPcm(const PcmBlock& block) override {
        blocks.push_back({block.sampleRate, block.bitsPerSample,
                          std::vector<std::uint8_t>(block.bytes.begin(), block.bytes.end())});
    }

    struct Block {
        std::int32_t sampleRate;
        int bitsPerSample;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<Block> blocks;
};

}  // namespace keylark::testing
