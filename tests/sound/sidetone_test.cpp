// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The sidetone on a recording device in virtual time: what is heard against when the key went
// down and up, the fade at key-up, a tap between two chunks, a server that refuses and comes.

#include "sound/sidetone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sound/stream_lengths.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::FindTones;

constexpr std::int32_t kRate = 48000;

struct Rig {
    VirtualTime time;
    RecordingDevice device{time};
    std::unique_ptr<Sidetone> sidetone;
    SidetoneOptions options;

    Rig() {
        options.backends = {device.Factory()};
        options.time = &time;
    }
    void Start() {
        sidetone = std::make_unique<Sidetone>(options);
        sidetone->SetTone(600, 100);
    }
    // Closes the stream and lets the thread end.
    void Stop() {
        sidetone->Close();
        for (int i = 0; i < 100 && !sidetone->Ended(); ++i) time.AdvanceUs(1000);
        ASSERT_TRUE(sidetone->Ended());
        sidetone.reset();
    }
    // The real time a frame of the stream is heard at [µs].
    static double HeardUs(const RecordingDevice::Stream& s, std::int64_t frame) {
        return static_cast<double>(s.playsFromUs) + static_cast<double>(frame) * 1e6 / kRate;
    }
};

TEST(Sidetone, SoundsWhileTheKeyIsDownAndFadesAtKeyUp) {
    Rig rig;
    rig.Start();
    rig.time.AdvanceUs(100'000);  // the stream opens and plays silence
    ASSERT_EQ(rig.sidetone->StreamState(), Sidetone::State::Open);
    const std::int64_t down = rig.time.NowUs();
    rig.sidetone->KeyDown();
    rig.sidetone->KeyDown();  // a key's auto-repeat
    rig.time.AdvanceUs(60'000);
    const std::int64_t up = rig.time.NowUs();
    rig.sidetone->KeyUp();
    rig.time.AdvanceUs(100'000);
    // A tap that goes down and up between two chunks still sounds.
    const std::int64_t tap = rig.time.NowUs();
    rig.sidetone->KeyDown();
    rig.sidetone->KeyUp();
    rig.time.AdvanceUs(100'000);
    rig.Stop();

    const auto streams = rig.device.Streams();
    ASSERT_EQ(streams.size(), 1u);
    const RecordingDevice::Stream& s = streams[0];
    EXPECT_NE(s.closedUs, -1);
    const double peak = 100 / 128.0 * 0.75 * 32768;
    const auto tones = FindTones(s.frames, kRate, peak / 4, kRate / 1000);
    ASSERT_EQ(tones.size(), 2u);
    // Heard after the buffer and at most a chunk more (and the quarter of a period the sine
    // takes to reach the threshold).
    const double lagUs =
        (rig.options.bufferFrames + rig.options.chunkFrames) * 1e6 / kRate + 1e6 / 600 / 4;
    const double onset = Rig::HeardUs(s, tones[0].start) - static_cast<double>(down);
    EXPECT_GE(onset, 0);
    EXPECT_LE(onset, lagUs);
    const double end = Rig::HeardUs(s, tones[0].end) - static_cast<double>(up);
    EXPECT_GE(end, 0);
    EXPECT_LE(end, lagUs + kCloseFadeMs * 1000);
    EXPECT_NEAR(tones[0].frequencyHz, 600, 5);
    EXPECT_NEAR(tones[0].peak, peak, peak * 0.01);
    // The mark begins at the sine's zero, and after key-up its peaks fall steadily to silence:
    // no click at either end.
    EXPECT_LT(std::abs(s.frames[static_cast<std::size_t>(tones[0].start) - 2]), peak / 4);
    const auto upFrame = static_cast<std::size_t>(
        (static_cast<double>(up) - static_cast<double>(s.playsFromUs)) * kRate / 1e6);
    double last = peak * 1.01;
    std::size_t silentFrom = 0;
    for (std::size_t block = upFrame; block + 48 < s.frames.size(); block += 48) {
        double blockPeak = 0;
        for (std::size_t i = block; i < block + 48; ++i) {
            blockPeak = std::max(blockPeak, std::abs(static_cast<double>(s.frames[i])));
        }
        EXPECT_LE(blockPeak, last * 1.001) << "at frame " << block;
        last = blockPeak;
        if (blockPeak == 0) {
            silentFrom = block;
            break;
        }
    }
    ASSERT_GT(silentFrom, 0u);
    // The fade lasts the output's close fade.
    const double fadeUs =
        Rig::HeardUs(s, static_cast<std::int64_t>(silentFrom)) - Rig::HeardUs(s, tones[0].end);
    EXPECT_LE(fadeUs, kCloseFadeMs * 1000);
    // The tap: a fade's length, or longer by what the thread, woken by the key-down, wrote
    // before the key-up came (up to the buffer it finds empty, and a chunk).
    const double tapOnset = Rig::HeardUs(s, tones[1].start) - static_cast<double>(tap);
    EXPECT_GE(tapOnset, 0);
    EXPECT_LE(tapOnset, lagUs);
    EXPECT_GT(tones[1].Length(), kCloseFadeMs * kRate / 1000 / 2);
    EXPECT_LE(tones[1].Length(),
              rig.options.bufferFrames + rig.options.chunkFrames + kCloseFadeMs * kRate / 1000);
}

TEST(Sidetone, RestsWhileSilentAndWakesAtKeyDown) {
    Rig rig;
    rig.Start();
    rig.time.AdvanceUs(rig.options.restUs + 100'000);
    // At rest: nothing is written.
    const auto written = [&] { return rig.device.Streams().at(0).frames.size(); };
    const std::size_t before = written();
    rig.time.AdvanceUs(2'000'000);
    EXPECT_EQ(written(), before);
    const std::int64_t down = rig.time.NowUs();
    rig.sidetone->KeyDown();
    rig.time.AdvanceUs(100'000);
    rig.sidetone->KeyUp();
    rig.time.AdvanceUs(100'000);
    rig.Stop();
    const RecordingDevice::Stream s = rig.device.Streams().at(0);
    const double peak = 100 / 128.0 * 0.75 * 32768;
    const auto tones = FindTones(s.frames, kRate, peak / 4, kRate / 1000);
    ASSERT_EQ(tones.size(), 1u);
    // The stream ran dry meanwhile and takes the tone at once.
    const double onset = Rig::HeardUs(s, tones[0].start) - static_cast<double>(down);
    EXPECT_GE(onset, 0);
    EXPECT_LE(onset, rig.options.chunkFrames * 1e6 / kRate + 1e6 / 600 / 4);
    // Its end comes behind the buffer, which has filled again since.
    EXPECT_GE(tones[0].Length(), 0.1 * kRate);
    EXPECT_LE(tones[0].Length(), 0.1 * kRate + rig.options.bufferFrames + rig.options.chunkFrames +
                                     kCloseFadeMs * kRate / 1000);
}

TEST(Sidetone, OpensWhenTheServerComes) {
    Rig rig;
    rig.device.SetRefusing(true);
    rig.Start();
    rig.time.AdvanceUs(10'000);
    EXPECT_EQ(rig.sidetone->StreamState(), Sidetone::State::Failed);
    EXPECT_EQ(rig.sidetone->Refusals().size(), 1u);
    rig.sidetone->KeyDown();  // nothing to hear it on: nothing happens
    rig.sidetone->KeyUp();
    rig.device.SetRefusing(false);
    rig.time.AdvanceUs(400'000);
    EXPECT_EQ(rig.sidetone->StreamState(), Sidetone::State::Open);
    EXPECT_TRUE(rig.sidetone->Refusals().empty());
    rig.sidetone->KeyDown();
    rig.time.AdvanceUs(50'000);
    rig.sidetone->KeyUp();
    rig.time.AdvanceUs(50'000);
    rig.Stop();
    const auto streams = rig.device.Streams();
    ASSERT_EQ(streams.size(), 1u);
    const double peak = 100 / 128.0 * 0.75 * 32768;
    // The press made while no stream stood is not heard late: one tone, the later one.
    EXPECT_EQ(FindTones(streams[0].frames, kRate, peak / 4, kRate / 1000).size(), 1u);
}

}  // namespace
}  // namespace keylark
