// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/wave_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace keylark {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32At(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(WaveImage, ExampleToneIsExactByteForByte) {
    const Bytes image = BuildWaveImage(500, 83, 7, 3000);
    ASSERT_EQ(image.size(), 295u);
    const Bytes header = FromHex(
        "52 49 46 46 1F 01 00 00 57 41 56 45 66 6D 74 20 12 00 00 00 01 00 01 00 B8 0B 00 00 "
        "B8 0B 00 00 01 00 08 00 00 00 64 61 74 61 F9 00 00 00 ");
    ASSERT_EQ(header.size(), kWaveHeaderBytes);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 46), header);
    EXPECT_EQ(U32At(image, 4), 287u);
    // 500 Hz at 3000 Hz is a sixth of a turn per sample: 7 × sin(k × 60°) truncated, + 127,
    // repeating every six samples over all 249 (sin of 180° and 360° comes out a hair off zero
    // in floating point and still truncates to 0).
    const Bytes period = {127, 133, 133, 127, 121, 121};
    for (std::size_t i = 0; i < 249; ++i) {
        ASSERT_EQ(image[46 + i], period[i % 6]) << "sample " << i;
    }
}

TEST(WaveImage, SampleCountHeaderAndLength) {
    struct Case {
        std::int32_t durationMs, rate;
        std::uint32_t samples;
    };
    const Case cases[] = {
        {0, 3000, 0},                           // header-only image, empty data chunk
        {1, 3001, 3},                           // odd count, no pad byte
        {83, 44100, 3660},                      // 3660.3 truncated
        {428, 99999, 42799},                    // the 7 wpm dash at the highest rate
        {3000, 99999, 299997}, {-83, 3000, 0},  // a negative length gives no samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.durationMs) + " ms at " + std::to_string(c.rate));
        const Bytes image = BuildWaveImage(750, c.durationMs, 7, c.rate);
        ASSERT_EQ(image.size(), 46 + c.samples);
        EXPECT_EQ(U32At(image, 4), c.samples + 38);
        EXPECT_EQ(U32At(image, 24), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(U32At(image, 28), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(U32At(image, 42), c.samples);
        if (c.samples > 0) {
            EXPECT_EQ(image[46], 127) << "every tone starts at phase 0";
        }
    }
}

TEST(WaveImage, SampleCountUsesA32BitProduct) {
    EXPECT_EQ(ToneSampleCount(3000, 99999), 299997);
    EXPECT_EQ(ToneSampleCount(-250, 3000), -750);
    // Beyond the field limits the product wraps as a 32-bit product does:
    // 100000 × 99999 = 9 999 900 000 ≡ 1 409 965 408 (mod 2^32).
    EXPECT_EQ(ToneSampleCount(100000, 99999), 1409965);
    // 50000 × 50000 = 2 500 000 000 ≡ -1 794 967 296.
    EXPECT_EQ(ToneSampleCount(50000, 50000), -1794967);
}

TEST(WaveImage, AmplitudeScalesTheSine) {
    const Bytes silent = BuildWaveImage(750, 100, 0, 8000);
    ASSERT_EQ(silent.size(), 46u + 800);
    for (std::size_t i = 46; i < silent.size(); ++i) ASSERT_EQ(silent[i], 127) << i;

    // Full volume: 1000 Hz at 8000 Hz, eighth turns; 127 × sin(45°) = 89.8 → 89.
    const Bytes loud = BuildWaveImage(1000, 1, 127, 8000);
    EXPECT_EQ(Bytes(loud.begin() + 46, loud.end()), (Bytes{127, 216, 254, 216, 127, 38, 0, 38}));
}

// The image is built by a rotation that is much cheaper than a sine per sample; its bytes are the
// rule's, sample for sample. The table holds what the fields allow (all tones up to 0.6 R at the
// lowest rate, the common rates, the longest dash) and the phases where s × A is a whole number
// (30°, 90°, 270°), where only the rule decides the truncation.
TEST(WaveImage, ImageBytesAreTheRulesSamples) {
    struct Case {
        std::int32_t frequency, duration, rate;
    };
    std::vector<Case> cases;
    for (std::int32_t f = 1; f <= 1800; ++f) cases.push_back({f, 83, 3000});
    for (std::int32_t rate : {3000, 8000, 11025, 22050, 44100, 48000, 99999}) {
        for (std::int32_t f : {-750, 250, 500, 600, 750, 1000, 1750, 1800, 5000}) {
            if (5 * f <= 3 * rate) cases.push_back({f, 428, rate});
        }
    }
    cases.push_back({750, 3000, 99999});  // a dash at 1 wpm: 299 997 samples
    cases.push_back({5000, 3000, 99999});
    std::int64_t samples = 0;
    for (const Case& c : cases) {
        for (std::uint8_t a : {1, 2, 3, 7, 64, 100, 127}) {
            const Bytes image = BuildWaveImage(c.frequency, c.duration, a, c.rate);
            ASSERT_EQ(image.size(),
                      46u + static_cast<std::size_t>(ToneSampleCount(c.duration, c.rate)));
            for (std::uint32_t i = 0; i + 46 < image.size(); ++i) {
                ASSERT_EQ(image[46 + i], ToneSample(i, c.frequency, a, c.rate))
                    << c.frequency << " Hz at " << c.rate << " Hz, A " << int{a} << ", sample "
                    << i;
            }
            samples += static_cast<std::int64_t>(image.size()) - 46;
        }
    }
    EXPECT_GT(samples, 5'000'000);
}

TEST(WaveImage, ReaderTakesOurImagesAndPlainFiles) {
    const Bytes image = BuildWaveImage(600, 11, 50, 8000);
    const auto ours = ReadWaveImage(image);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->sampleRate, 8000u);
    EXPECT_EQ(ours->channels, 1);
    EXPECT_EQ(ours->bitsPerSample, 8);
    ASSERT_EQ(ours->data.size(), 88u);
    EXPECT_EQ(ours->data.data(), image.data() + 46);

    // A 16-bit image with a 16-byte format block and an odd-sized chunk before it (padded).
    const Bytes plain = FromHex(
        "52 49 46 46 00 00 00 00 57 41 56 45 4C 49 53 54 03 00 00 00 61 62 63 00 "
        "66 6D 74 20 10 00 00 00 01 00 01 00 22 56 00 00 44 AC 00 00 02 00 10 00 "
        "64 61 74 61 04 00 00 00 01 00 FF 7F ");
    const auto other = ReadWaveImage(plain);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->sampleRate, 22050u);
    EXPECT_EQ(other->bitsPerSample, 16);
    EXPECT_EQ(other->data.size(), 4u);

    // A data chunk that claims more than the image holds is cut to what is there.
    Bytes cut = image;
    cut.resize(60);
    ASSERT_TRUE(ReadWaveImage(cut));
    EXPECT_EQ(ReadWaveImage(cut)->data.size(), 14u);

    EXPECT_FALSE(ReadWaveImage(Bytes(image.begin(), image.begin() + 20)));  // no data chunk
    Bytes notPcm = image;
    notPcm[20] = 3;  // IEEE float
    EXPECT_FALSE(ReadWaveImage(notPcm));
    Bytes notRiff = image;
    notRiff[0] = 'X';
    EXPECT_FALSE(ReadWaveImage(notRiff));
    EXPECT_FALSE(ReadWaveImage({}));
}

}  // namespace
}  // namespace keylark
