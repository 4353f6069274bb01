// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Speech benchmark: how long the speech engine takes to say one character into samples, the
// first time (which starts the engine) and every time after. The samples go to a player that
// drops them, so what is measured is the engine's cost, not the time the character is heard.
//
//   keylark_speech_bench [--rounds N]
//
// Exits non-zero when a character after the first takes 100 ms or more, or says nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "sound/sound_player.h"
#include "sound/speech.h"

namespace {

class DroppingPlayer : public keylark::SoundPlayer {
  public:
    void PlayWaveImage(std::span<const std::uint8_t>) override {}
    void PlayPcm(const keylark::PcmBlock& block) override {
        bytes += block.bytes.size();
        rate = block.sampleRate;
        peak = 0;
        for (std::size_t i = 0; i + 1 < block.bytes.size(); i += 2) {
            const auto s = static_cast<std::int16_t>(block.bytes[i] | (block.bytes[i + 1] << 8));
            peak = std::max(peak, std::abs(int{s}));
        }
    }
    std::size_t bytes = 0;
    int peak = 0;  // of the last block
    std::int32_t rate = 0;
};

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char* argv[]) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    }
    // What the practice texts hold: letters, digits, punctuation, the Latin-1 letters.
    const std::u32string characters =
        U"abcdefghijklmnopqrstuvwxyz0123456789.,?/=-'()\"+:;@!&$_\u00e0\u00e4\u00e5\u00e6"
        U"\u00e7\u00e8\u00e9\u00f1\u00f6\u00f8\u00fc";

    DroppingPlayer player;
    keylark::EngineSpeech speech(player);
    auto start = std::chrono::steady_clock::now();
    speech.SpeakText(U"e");
    const double firstMs = MsSince(start);

    std::vector<double> times;
    int silent = 0;
    std::string quiet;  // characters the engine says as silence
    double heardMs = 0;
    for (int r = 0; r < rounds; ++r) {
        for (char32_t c : characters) {
            const std::size_t before = player.bytes;
            start = std::chrono::steady_clock::now();
            speech.SpeakText(std::u32string(1, c));
            times.push_back(MsSince(start));
            if (player.bytes == before) {
                ++silent;
            } else if (player.peak < 64 && r == 0) {
                quiet += keylark::ToUtf8(std::u32string(1, c));
            }
            heardMs += 1000.0 * static_cast<double>(player.bytes - before) / 2 / player.rate;
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    const double mean = sum / static_cast<double>(times.size());
    const double median = sorted[sorted.size() / 2];
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const double worst = sorted.back();

    std::printf("engine sample rate: %d Hz\n", player.rate);
    std::printf("first character (starts the engine): %.2f ms\n", firstMs);
    std::printf(
        "%zu characters after the first: mean %.2f ms, median %.2f ms, p99 %.2f ms, "
        "max %.2f ms\n",
        times.size(), mean, median, p99, worst);
    std::printf("speech they make: %.0f ms on average per character\n",
                heardMs / static_cast<double>(times.size()));
    std::printf("said as silence by the engine: %s\n", quiet.empty() ? "(none)" : quiet.c_str());
    int status = 0;
    if (worst >= 100) {
        std::printf("FAIL: a character took %.2f ms (target < 100 ms)\n", worst);
        status = 1;
    }
    if (silent > 0) {
        std::printf("FAIL: %d characters said nothing\n", silent);
        status = 1;
    }
    if (status == 0) std::printf("OK: every character after the first under 100 ms\n");
    return status;
}
