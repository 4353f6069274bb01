// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The audio output on real sound systems: a private PulseAudio server (scripts/with-pulse.sh
// starts one for the test run), no server at all, and the feeder thread in real time.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "sound/audio_output.h"
#include "sound/wave_image.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/pulse_recorder.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"

namespace keylark {
namespace {

using testing::EngineRig;
using testing::FindTones;
using testing::ModelElements;
using testing::PulseRecorder;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sets an environment variable for the life of a test.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_.empty()) {
            unsetenv(name_);
        } else {
            setenv(name_, old_.c_str(), 1);
        }
    }

  private:
    const char* name_;
    std::string old_;
};

// A null sink of the test's own on the private server: the test's streams play to it
// (PULSE_SINK) and the test records its monitor, so that what other tests play on the server
// at the same time is not heard there.
class OwnSink {
  public:
    OwnSink() {
        static int count = 0;
        name_ = "keylark_test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
        module_ = Run("pactl load-module module-null-sink rate=48000 sink_name=" + name_);
        if (!module_.empty()) env_ = std::make_unique<ScopedEnv>("PULSE_SINK", name_.c_str());
    }
    ~OwnSink() {
        env_.reset();
        if (!module_.empty()) Run("pactl unload-module " + module_);
    }
    OwnSink(const OwnSink&) = delete;
    OwnSink& operator=(const OwnSink&) = delete;

    // Starts `recorder` on the sink's monitor; what kept it from that, or an empty text.
    std::string Record(PulseRecorder& recorder) {
        if (module_.empty() || !recorder.Start((name_ + ".monitor").c_str())) {
            return "no PulseAudio server answers (" + recorder.Error() +
                   "); run the tests through scripts/with-pulse.sh to include this one";
        }
        // A null sink whose monitor had no reader idles in 2-second blocks: let it settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        return {};
    }

  private:
    // The command's first line of output (the module's number), empty when it failed.
    static std::string Run(const std::string& command) {
        std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return {};
        std::string out;
        for (int c; (c = std::fgetc(pipe)) != EOF && c != '\n';)
            out.push_back(static_cast<char>(c));
        return pclose(pipe) == 0 ? out : std::string();
    }

    std::string name_;
    std::string module_;
    std::unique_ptr<ScopedEnv> env_;
};

TEST(RealServer, ShortTextKeyedThroughTheOutputHasExactToneLengths) {
    OwnSink sink;
    PulseRecorder recorder;
    if (const std::string why = sink.Record(recorder); !why.empty()) GTEST_SKIP() << why;

    AudioOutput audio;
    EngineRig rig(audio, SteadyTime());
    rig.panel.fields[KeyingPanel::Field::Edit2] = "20";
    rig.panel.fields[KeyingPanel::Field::Edit3] = "20";
    rig.window.edit8 = "8000";
    TrackBar1Change(rig.volume, 0);
    const std::u32string text = U"paris";
    rig.Play(text);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_FALSE(audio.OpenFailed()) << "the output did not reach the server";
    audio.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();

    const auto frames = recorder.Frames();
    const auto tones = FindTones(frames, PulseRecorder::kRate, 0.2 * 32768, 48);
    const auto model = ModelElements(text, "20", "20", true);
    ASSERT_EQ(model.size(), 14u);
    ASSERT_EQ(tones.size(), model.size()) << "recorded " << frames.size() << " frames";
    double worstLength = 0, worstOnset = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const double lengthMs = tones[i].Length() / 48.0;
        const double onsetMs = (tones[i].start - tones[0].start) / 48.0;
        const double modelOnsetMs = static_cast<double>(model[i].startMs - model[0].startMs);
        EXPECT_NEAR(lengthMs, model[i].lengthMs, 1.0) << "tone " << i;
        EXPECT_NEAR(onsetMs, modelOnsetMs, 2.0) << "tone " << i;
        EXPECT_NEAR(tones[i].frequencyHz, 750, 10) << "tone " << i;
        worstLength = std::max(worstLength, std::abs(lengthMs - model[i].lengthMs));
        worstOnset = std::max(worstOnset, std::abs(onsetMs - modelOnsetMs));
    }
    std::printf("recorded %zu tones: worst length error %.3f ms, worst onset error %.3f ms\n",
                tones.size(), worstLength, worstOnset);
}

TEST(RealServer, ACloseFadesOutAToneTheServerHoldsWhole) {
    // A short tone goes to the server whole; a close while it sounds still ends it early in a
    // short fade from full height (the server is given the rest again, faded), not at its end
    // nor with a cut.
    OwnSink sink;
    PulseRecorder recorder;
    if (const std::string why = sink.Record(recorder); !why.empty()) GTEST_SKIP() << why;
    constexpr double kHeight = 16000;
    std::vector<std::int16_t> tone(250 * 48);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(kHeight * std::sin(2 * M_PI * 750 * i / 48000.0));
    }
    double releaseMs = 0;
    {
        AudioOutput audio;
        audio.SetBlocking(false);
        audio.PlayFrames(tone);
        // The lead (150 ms), then about 80 ms of the tone.
        std::this_thread::sleep_for(std::chrono::milliseconds(230));
        const auto close = Clock::now();
        audio.FadeOut();
        audio.Release();
        releaseMs = MsSince(close);
        EXPECT_FALSE(audio.OpenFailed());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();
    const auto frames = recorder.Frames();
    const auto tones = FindTones(frames, PulseRecorder::kRate, 0.2 * 32768, 48);
    ASSERT_EQ(tones.size(), 1u);
    const auto& t = tones[0];
    std::printf("tone heard for %.1f ms; released %.0f ms after the close\n", t.Length() / 48.0,
                releaseMs);
    EXPECT_LT(t.Length(), 200 * 48) << "ended early";
    EXPECT_LT(releaseMs, 300.0);
    // From full height to silence in the fade's time (8 ms), not at once.
    std::int64_t full = t.start, silent = t.start;
    for (std::int64_t i = t.start; i < static_cast<std::int64_t>(frames.size()); ++i) {
        const int v = std::abs(int{frames[static_cast<std::size_t>(i)]});
        if (v > 0.9 * kHeight) full = i;
        if (v > 200) silent = i;
    }
    const double fallMs = (silent - full) / 48.0;
    std::printf("from full height to silence in %.2f ms\n", fallMs);
    // PipeWire's PulseAudio service (0.3.65) lets the first few milliseconds of the rewritten
    // ramp go at full height, wherever the ramp begins: measured falls of 4.9 to 5.4 ms there,
    // still a fade (a cut falls within a sample).
    const char* server = std::getenv("KEYLARK_SOUND_SERVER");
    const bool pipewire = server != nullptr && std::string(server) == "pipewire";
    EXPECT_GT(fallMs, pipewire ? 3.0 : 6.0);
    EXPECT_LT(fallMs, 9.0);
}

// Collects what is written to stderr (file descriptor 2) for the life of a test.
class StderrCapture {
  public:
    StderrCapture() {
        fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    std::string Stop() {
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(file_);
        return text;
    }

  private:
    std::FILE* file_;
    int saved_;
};

TEST(NoServer, RefusedQuicklyQuietlyAndOnlyOnce) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/keylark/native");
    StderrCapture capture;
    const std::vector<std::uint8_t> dot = BuildWaveImage(750, 83, 7, 3000);
    double firstMs = 0, restMs = 0;
    bool failed = false;
    {
        AudioOutput audio;
        auto t = Clock::now();
        audio.PlayWaveImage(dot);
        firstMs = MsSince(t);
        failed = audio.OpenFailed();
        t = Clock::now();
        for (int i = 0; i < 50; ++i) audio.PlayWaveImage(dot);
        restMs = MsSince(t);
    }
    const std::string printed = capture.Stop();
    if (!failed) GTEST_SKIP() << "a sound device opened without the server (a real ALSA card?)";
    std::printf("refused open %.2f ms, then 50 dots in %.3f ms\n", firstMs, restMs);
    EXPECT_EQ(printed, "") << "nothing may be printed";
    // Both sound systems refused in far less than a time-out would take (about 3 ms here)...
    EXPECT_LT(firstMs, 250.0);
    // ...and the refusal was remembered: fifty more dots cost less than the one refused open.
    EXPECT_LT(restMs, std::max(firstMs, 1.0)) << "first " << firstMs << " ms";
}

TEST(FeederThread, KeysSampleExactInRealTime) {
    // The real feeder thread on a device that plays in real time (in memory). A wide lead and
    // slack keep a loaded machine (or ThreadSanitizer) from moving a sound.
    RecordingDevice device(SteadyTime());
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.leadFrames = 48 * 300;
    o.slackFrames = 48 * 150;
    const std::vector<std::pair<std::int16_t, std::int32_t>> steps = {
        {1000, 83}, {0, 83}, {2000, 250}, {0, 250}, {3000, 83}, {0, 20}, {4000, 10}};
    const auto t = Clock::now();
    std::int32_t totalMs = 0;
    {
        AudioOutput audio(o);
        for (auto [value, ms] : steps) {
            if (value == 0) {
                audio.Wait(ms);
            } else {
                audio.PlayFrames(
                    std::vector<std::int16_t>(static_cast<std::size_t>(ms) * 48, value));
            }
            totalMs += ms;
        }
        // The calls kept pace with the stream: they cannot have run ahead of it by more than
        // the lead (and the pre-filled buffer).
        EXPECT_GE(MsSince(t), totalMs - 300 - 20 - 5);
    }
    const auto frames = device.AllFrames();
    std::int64_t at =
        std::find_if(frames.begin(), frames.end(), [](auto v) { return v != 0; }) - frames.begin();
    for (auto [value, ms] : steps) {
        const std::int64_t n = std::int64_t{ms} * 48;
        ASSERT_LE(at + n, static_cast<std::int64_t>(frames.size()));
        for (std::int64_t i = at; i < at + n; ++i) {
            ASSERT_EQ(frames[static_cast<std::size_t>(i)], value) << "frame " << i;
        }
        at += n;
    }
}

}  // namespace
}  // namespace keylark
