// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The sidetone on a recording device in virtual time: what is heard against when the key went
// down and up, the fade at key-up, a tap between two chunks, a server that refuses and comes.

#include "sound/sidetone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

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
    // The real time a frame of the stream is heard at [µs], on a device that holds what it
    // has taken for `latencyUs`.
    static double HeardUs(const RecordingDevice::Stream& s, std::int64_t frame,
                          std::int64_t latencyUs = 0) {
        return static_cast<double>(s.playsFromUs + latencyUs) +
               static_cast<double>(frame) * 1e6 / kRate;
    }
};

// The largest step from one sample to the next where the recording is not the sine at its
// steepest: a jump in the wave (a click) or a sine cut off in its middle.
double LargestJump(const std::vector<std::int16_t>& frames, double peak, double stepRad) {
    double largest = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        largest = std::max(largest, std::abs(static_cast<double>(frames[i]) - frames[i - 1]));
    }
    return largest / (peak * stepRad);
}

// Marks on a stream that plays silence: one that finds the stream at rest, one that finds it
// still writing silence, a tap. A server that tells how far it has read takes every key change
// shortly after what its device holds; a device written directly hears it behind its buffer.
TEST(Sidetone, SoundsWhileTheKeyIsDownAndFadesAtKeyUp) {
    struct Row {
        const char* device;
        bool tellsWhere;
        std::int64_t latencyUs;  // what the device holds of what it has taken
    };
    for (const Row row : {Row{"a sound server", true, 0},
                          Row{"a sound server whose device holds 8 ms", true, 8'000},
                          Row{"a device written directly", false, 0}}) {
        SCOPED_TRACE(row.device);
        Rig rig;
        rig.device.SetTakesAhead(row.tellsWhere);
        rig.device.SetLatency(row.latencyUs);
        const auto heardUs = [&](const RecordingDevice::Stream& s, std::int64_t frame) {
            return Rig::HeardUs(s, frame, row.latencyUs);
        };
        rig.Start();
        rig.time.AdvanceUs(100'000);  // the stream opens and plays silence, then rests
        ASSERT_EQ(rig.sidetone->StreamState(), Sidetone::State::Open);
        std::vector<std::pair<std::int64_t, std::int64_t>> marks;  // down, up [µs]
        for (const std::int64_t lengthUs : {60'000, 40'000}) {
            const std::int64_t down = rig.time.NowUs();
            rig.sidetone->KeyDown();
            rig.sidetone->KeyDown();  // a key's auto-repeat
            rig.time.AdvanceUs(lengthUs);
            marks.emplace_back(down, rig.time.NowUs());
            rig.sidetone->KeyUp();
            // The second mark finds the stream still writing silence (not at rest yet).
            rig.time.AdvanceUs(rig.options.restUs / 2);
        }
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
        ASSERT_EQ(tones.size(), 3u);
        // Behind the buffer and at most a chunk more, or behind what the device holds and the
        // rewrite's lead; and the quarter of a period the sine takes to reach the threshold. A
        // stream at rest has run dry: it takes the mark at once, after as much silence as its
        // device holds (and the lead), which the device loses.
        const double quarterUs = 1e6 / 600 / 4;
        const double bufferUs = (rig.options.bufferFrames + rig.options.chunkFrames) * 1e6 / kRate;
        const double lagUs = row.tellsWhere
                                 ? static_cast<double>(row.latencyUs + rig.options.rewriteLeadUs)
                                 : bufferUs;
        const double atRestUs =
            row.tellsWhere ? static_cast<double>(row.latencyUs +
                                                 std::max(row.latencyUs + rig.options.rewriteLeadUs,
                                                          rig.options.drySilenceUs))
                           : rig.options.chunkFrames * 1e6 / kRate;
        const double fadeUs = kCloseFadeMs * 1000;
        for (std::size_t m = 0; m < marks.size(); ++m) {
            SCOPED_TRACE(m == 0 ? "the mark at rest" : "the mark in the silence");
            const auto [down, up] = marks[m];
            const double onset = heardUs(s, tones[m].start) - static_cast<double>(down);
            EXPECT_GE(onset, 0);
            EXPECT_LE(onset, (m == 0 ? atRestUs : lagUs) + quarterUs);
            const double end = heardUs(s, tones[m].end) - static_cast<double>(up);
            EXPECT_GE(end, 0);
            EXPECT_LE(end, lagUs + fadeUs);
            if (!row.tellsWhere) {
                EXPECT_GE(end, bufferUs - 2 * rig.options.chunkFrames * 1e6 / kRate);
            }
            EXPECT_NEAR(tones[m].frequencyHz, 600, 12);
            EXPECT_NEAR(tones[m].peak, peak, peak * 0.01);
            // The mark begins at the sine's zero, and after key-up its peaks fall steadily to
            // silence within the close fade.
            EXPECT_LT(std::abs(s.frames[static_cast<std::size_t>(tones[m].start) - 2]), peak / 4);
            const auto upFrame = static_cast<std::size_t>(
                static_cast<double>(up - s.playsFromUs - row.latencyUs) * kRate / 1e6);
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
            EXPECT_LE(heardUs(s, static_cast<std::int64_t>(silentFrom)) - heardUs(s, tones[m].end),
                      fadeUs);
        }
        // No click anywhere: what was written again joins what the device had taken before it,
        // and no mark's beginning is lost.
        EXPECT_LE(LargestJump(s.frames, peak, 2 * std::numbers::pi * 600 / kRate), 1.05);
        // The tap: a fade's length, or longer by what the thread, woken by the key-down, wrote
        // before the key-up came (up to the buffer it finds empty, and a chunk).
        const double tapOnset = heardUs(s, tones[2].start) - static_cast<double>(tap);
        EXPECT_GE(tapOnset, 0);
        EXPECT_LE(tapOnset, atRestUs + quarterUs);
        EXPECT_GT(tones[2].Length(), kCloseFadeMs * kRate / 1000 / 2);
        EXPECT_LE(tones[2].Length(),
                  rig.options.bufferFrames + rig.options.chunkFrames + kCloseFadeMs * kRate / 1000);
    }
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
    // The stream ran dry meanwhile and takes the tone at once, after the silence that a stream
    // taken again may lose.
    const double onset = Rig::HeardUs(s, tones[0].start) - static_cast<double>(down);
    EXPECT_GE(onset, 0);
    EXPECT_LE(onset, static_cast<double>(rig.options.drySilenceUs) + 1e6 / 600 / 4);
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
