// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// A real sound server killed while it plays a tone it was handed whole, and started again: what
// it had played is not played again (a tone that ended just before it neither), the tone it was
// playing is played again whole on the new server, and what came after it once. Runs against a
// server of its own (tests/sound/CMakeLists.txt starts one through scripts/with-pulse.sh or
// scripts/with-pipewire.sh), which it kills (KEYLARK_PULSE_PID) and starts again
// (KEYLARK_SERVER_RESTART).

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_output.h"
#include "tests/sound/pulse_recorder.h"
#include "tests/sound/tone_analysis.h"

namespace keylark {
namespace {

using testing::FindTones;
using testing::FoundTone;
using testing::PulseRecorder;
using Clock = std::chrono::steady_clock;

constexpr double kHeight = 16000;

std::vector<std::int16_t> Tone(int ms) {
    std::vector<std::int16_t> tone(static_cast<std::size_t>(ms) * 48);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(kHeight * std::sin(2 * M_PI * 750 * i / 48000.0));
    }
    return tone;
}

std::vector<double> LengthsMs(const std::vector<std::int16_t>& frames) {
    std::vector<double> lengths;
    for (const FoundTone& t : FindTones(frames, 48000, 0.2 * 32768, 48)) {
        lengths.push_back(t.Length() / 48.0);
    }
    return lengths;
}

std::string Show(const std::vector<double>& lengths) {
    std::string s;
    for (double l : lengths) s += std::to_string(static_cast<int>(std::lround(l))) + " ms ";
    return s;
}

TEST(RealServerKill, AToneHandedOverWholeIsPlayedAgainWholeAndNothingHeardBeforeIt) {
    const char* pid = std::getenv("KEYLARK_PULSE_PID");
    const char* restart = std::getenv("KEYLARK_SERVER_RESTART");
    const char* server = std::getenv("KEYLARK_SOUND_SERVER");
    if (pid == nullptr || restart == nullptr) {
        GTEST_SKIP() << "needs a sound server of its own to kill (run through ctest)";
    }
    PulseRecorder first;
    if (!first.Start("keylark_null.monitor")) GTEST_SKIP() << first.Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));

    AudioOutput audio;
    audio.SetBlocking(false);
    // The stream first: a slow machine may take longer to open it than a tone waits.
    for (const auto start = Clock::now(); !audio.StreamOpen();) {
        ASSERT_LT(Clock::now() - start, std::chrono::seconds(5)) << "no stream opened";
        audio.Wait(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Heard from the lead (150 ms) on: A 100 ms, 5 ms, B 250 ms (handed over whole), 150 ms,
    // C 100 ms. When the server took B it had not yet played the end of A (its buffer and its
    // latency lay between), so only what it says it played while B plays tells that A was
    // heard: asked once before B was handed over, A would be given to the new server again.
    const auto placed = Clock::now();
    audio.PlayFrames(Tone(100));
    audio.Wait(5);
    audio.PlayFrames(Tone(250));
    audio.Wait(150);
    audio.PlayFrames(Tone(100));
    audio.Wait(200);
    // Killed halfway through B, as the recording hears it (on a slow machine the sound may be
    // placed later than asked).
    for (;;) {
        const auto tones = FindTones(first.Frames(), 48000, 0.2 * 32768, 48);
        const std::int64_t recorded = static_cast<std::int64_t>(first.Frames().size());
        if (tones.size() >= 2 && recorded - tones[1].start >= 110 * 48) break;
        ASSERT_LT(Clock::now() - placed, std::chrono::seconds(5)) << "B was not heard";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(kill(std::atoi(pid), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.Stop();
    // The window's timers look at the output while it waits for a server.
    const auto look = [&](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            audio.RunDueCues();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    look(300);
    ASSERT_EQ(std::system((std::string(restart) + " >/dev/null").c_str()), 0)
        << "the server did not start again";
    PulseRecorder second;
    ASSERT_TRUE(second.Start("keylark_null.monitor")) << second.Error();
    look(1500);
    audio.SetBlocking(true);
    audio.Wait(50);
    audio.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    second.Stop();

    const std::vector<double> before = LengthsMs(first.Frames());
    const std::vector<double> after = LengthsMs(second.Frames());
    std::printf("%s: before the kill %s; after it %s\n", server ? server : "?",
                Show(before).c_str(), Show(after).c_str());
    // Before: A whole and part of B.
    ASSERT_EQ(before.size(), 2u) << Show(before);
    EXPECT_NEAR(before[0], 100, 1.5);
    EXPECT_GT(before[1], 20);
    EXPECT_LT(before[1], 240);
    // After: B whole, then C, and A not again.
    ASSERT_EQ(after.size(), 2u) << Show(after);
    EXPECT_NEAR(after[0], 250, 1.5);
    EXPECT_NEAR(after[1], 100, 1.5);
}

}  // namespace
}  // namespace keylark
