// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/resample.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/wave_image.h"

namespace keylark {
namespace {

// A tone's samples as the tone synthesis builds them (the data of its wave image).
std::vector<std::uint8_t> ToneSamples(std::int32_t hz, std::int32_t ms, std::uint8_t amplitude,
                                      std::int32_t rate) {
    const std::vector<std::uint8_t> image = BuildWaveImage(hz, ms, amplitude, rate);
    return {image.begin() + 46, image.end()};
}

TEST(StreamFrameConverter, KeepsEachToneUntilASettingChanges) {
    const auto dot = ToneSamples(750, 100, 7, 3000);
    const auto dash = ToneSamples(750, 300, 7, 3000);
    const auto louder = ToneSamples(750, 100, 127, 3000);
    const auto higher = ToneSamples(800, 100, 7, 3000);
    const auto faster = ToneSamples(750, 60, 7, 3000);
    const auto rate8000 = ToneSamples(750, 100, 7, 8000);
    struct Play {
        const char* what;
        PcmBlock block;
        std::int64_t conversions;  // after it
    };
    const Play plays[] = {
        {"dot", {3000, 8, dot}, 1},
        {"dash", {3000, 8, dash}, 2},
        {"dot again", {3000, 8, dot}, 2},
        {"dash again", {3000, 8, dash}, 2},
        {"volume changed", {3000, 8, louder}, 3},
        {"frequency changed", {3000, 8, higher}, 4},
        {"speed changed", {3000, 8, faster}, 5},
        {"sample rate changed", {8000, 8, rate8000}, 6},
        // The same bytes declared at another rate are another sound.
        {"dot's bytes at 6000 Hz", {6000, 8, dot}, 7},
        {"the last one again", {6000, 8, dot}, 7},
    };
    StreamFrameConverter converter(48000);
    for (const Play& p : plays) {
        SCOPED_TRACE(p.what);
        const std::vector<std::int16_t> frames = converter.Convert(p.block);
        EXPECT_EQ(converter.Conversions(), p.conversions);
        // What is kept is exactly what a fresh conversion gives.
        EXPECT_EQ(frames, ToStreamFrames(p.block, 48000).value());
        EXPECT_EQ(static_cast<std::int64_t>(frames.size()),
                  StreamFrameCount(static_cast<std::int64_t>(p.block.bytes.size()),
                                   p.block.sampleRate, 48000));
    }
}

TEST(StreamFrameConverter, KeepsTheMostRecentlyUsedAndNeverSpeech) {
    std::vector<std::vector<std::uint8_t>> tones;
    for (std::int32_t hz : {500, 600, 700, 800, 900}) tones.push_back(ToneSamples(hz, 50, 7, 3000));
    StreamFrameConverter converter(48000, 4);
    for (std::size_t i = 0; i < 4; ++i) converter.Convert({3000, 8, tones[i]});
    converter.Convert({3000, 8, tones[0]});  // used again: the most recent
    EXPECT_EQ(converter.Conversions(), 4);
    converter.Convert({3000, 8, tones[4]});  // a fifth one: 600 Hz, the least recent, goes
    EXPECT_EQ(converter.Conversions(), 5);
    converter.Convert({3000, 8, tones[0]});
    EXPECT_EQ(converter.Conversions(), 5);
    converter.Convert({3000, 8, tones[1]});
    EXPECT_EQ(converter.Conversions(), 6);

    // 16-bit speech is converted at every call (and does not push a tone out).
    const std::vector<std::uint8_t> speech(2 * 2205, 0x10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(converter.Convert({22050, 16, speech}),
                  ToStreamFrames({22050, 16, speech}, 48000).value());
    }
    EXPECT_EQ(converter.Conversions(), 9);
    converter.Convert({3000, 8, tones[1]});
    EXPECT_EQ(converter.Conversions(), 9);

    // A block it cannot take gives nothing, as before.
    EXPECT_TRUE(converter.Convert({0, 8, tones[0]}).empty());
    EXPECT_TRUE(converter.Convert({3000, 24, tones[0]}).empty());
}

}  // namespace
}  // namespace keylark
