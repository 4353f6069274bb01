// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// A sound server that stalls, hangs in the open or never resumes: keying goes on late and whole,
// a caller that does not wait is never held, and the output lets go within a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "sound/audio_output.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::EngineRig;
using testing::FindTones;
using testing::ModelElements;
using Clock = std::chrono::steady_clock;
using Frames = std::vector<std::int16_t>;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Set once; waited for by the backends below.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    bool IsOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

struct Mishap {
    const char* what;
    std::int64_t stallUs;          // the server takes nothing for this long
    std::int64_t downUs;           // or it goes (-1: not), and a new one answers after this long
    std::int64_t slowStartUs = 0;  // the new one takes its first chunk only after this long
    bool catchesUp = false;        // the stalled server catches up with its clock
    std::int64_t atUs = 700'000;   // when, after the keying starts (700 ms: between two dots)
    bool takesAhead = true;        // the stream takes a tone whole, beyond its buffer
};

TEST(StalledServer, KeyingGoesOnLateAndWholeAndTheDisplaysFollowTheEar) {
    // Twenty e at 20 wpm; 0.7 s into them the server stalls, or goes and is replaced. A server
    // that plays on from where it stood loses nothing, even inside a dot; one that catches up
    // loses what it is given meanwhile but plays what it holds: a dot it was given whole is
    // heard whole. On a stream that cannot take a dot whole, the dot it cut is played again.
    const Mishap mishaps[] = {
        {"stall 0.6 s", 600'000, -1},
        {"stall 0.6 s inside a dot", 600'000, -1, 0, false, 720'000},
        {"stall 3 s", 3'000'000, -1},
        {"stall 10 s", 10'000'000, -1},
        {"stall 3 s, the server catches up", 3'000'000, -1, 0, true},
        {"stall 3 s inside a dot, the server catches up", 3'000'000, -1, 0, true, 720'000},
        {"stall 3 s inside a dot, the server catches up, a stream that takes no dot whole",
         3'000'000, -1, 0, true, 720'000, false},
        {"stall 0.6 s inside a dot, a stream that takes no dot whole", 600'000, -1, 0, false,
         720'000, false},
        {"killed, replaced at once", 0, 0},
        {"killed, replaced after 1 s", 0, 1'000'000},
        {"killed, replaced by a server slow to start", 0, 0, 10'000}};
    for (const Mishap& m : mishaps) {
        SCOPED_TRACE(m.what);
        VirtualTime time;
        RecordingDevice device{time};
        device.SetTakesAhead(m.takesAhead);
        AudioOutputOptions o;
        o.backends = {device.Factory()};
        o.time = &time;
        AudioOutput audio{o};
        EngineRig rig{audio, time};
        rig.panel.fields[KeyingPanel::Field::Edit2] = "20";
        rig.panel.fields[KeyingPanel::Field::Edit3] = "20";
        rig.panel.checks[KeyingPanel::Option::CheckBox4] = true;  // "speaks" before every e
        rig.window.edit8 = "8000";
        std::vector<std::int64_t> heardUs;       // when each character's display cue ran
        std::vector<std::int64_t> queuedAtStep;  // sound waiting for the server at each step
        rig.speech.onSpeak = [&](const std::u32string& c) {
            queuedAtStep.push_back(audio.QueuedFrames());
            if (c == U"e") audio.WhenHeard([&] { heardUs.push_back(time.NowUs()); });
        };
        const std::u32string text(20, U'e');
        const std::int64_t atUs = time.NowUs() + m.atUs;
        if (m.downUs < 0) {
            device.StallAt(atUs, m.stallUs, m.catchesUp);
        } else {
            device.KillAt(atUs, atUs + m.downUs, m.slowStartUs);
        }
        const std::int64_t lateUs = m.downUs < 0 ? m.stallUs : m.downUs;
        const std::int64_t startUs = time.NowUs();
        rig.Play(text);
        const std::int64_t tookUs = time.NowUs() - startUs;
        // The last display goes with the last dot, which is heard after its step has returned.
        for (std::int64_t d = audio.RunDueCues(); d >= 0; d = audio.RunDueCues()) {
            time.AdvanceUs(d);
        }
        audio.Release();
        EXPECT_TRUE(rig.errors.empty());
        EXPECT_EQ(device.Streams().size(), m.downUs < 0 ? 1u : 2u);

        const auto model = ModelElements(text, "20", "20", true);
        ASSERT_EQ(model.size(), 20u);
        auto tones = FindTones(device.AllFrames(), 48000, 100, 48);
        // A dot the lost server (or one catching up) had begun to play is cut there, and played
        // again whole.
        const bool lost = m.downUs >= 0 || m.catchesUp;
        if ((m.downUs >= 0 || !m.takesAhead) && tones.size() == model.size() + 1) {
            const auto cut = std::find_if(tones.begin(), tones.end(), [&](const auto& t) {
                return t.Length() < model[0].lengthMs * 48 - 12;
            });
            ASSERT_NE(cut, tones.end());
            tones.erase(cut);
        }
        ASSERT_EQ(tones.size(), model.size()) << "every dot is played";
        // In the stream the rhythm is the model's. A server that plays on from where it stood
        // leaves no trace in it; otherwise there is one step where the server failed: the
        // silence of the time a stalled server caught up with (and a chunk of it taken at once
        // before that was known), or before the sounds on the new server's stream, and a dot
        // begun before played again whole.
        int steps = 0;
        double before = 0;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            SCOPED_TRACE("dot " + std::to_string(i));
            EXPECT_NEAR(static_cast<double>(tones[i].Length()), model[i].lengthMs * 48.0, 12);
            const double error = static_cast<double>(tones[i].start - tones[0].start) -
                                 (model[i].startMs - model[0].startMs) * 48.0;
            if (std::abs(error - before) > 12) {
                ++steps;
                if (m.catchesUp) {
                    // The stall's time, and what is played again, at most a dot and its gap.
                    EXPECT_GE(error - before, m.stallUs * 48 / 1000 - 12);
                    EXPECT_LE(error - before, m.stallUs * 48 / 1000 + 48 * 200 + 12);
                }
            }
            before = error;
        }
        EXPECT_LE(steps, 1);
        if (m.downUs < 0 && !m.catchesUp) {
            EXPECT_EQ(steps, 0);
        }
        // The keying took the mishap longer, not less, and waited for the server: what was
        // placed never ran more than the lead (150 ms) and a step (200 ms) ahead of the stream.
        const std::int64_t modelUs = (model.back().startMs - model.front().startMs) * 1000;
        EXPECT_GE(tookUs, modelUs + lateUs);
        EXPECT_LE(*std::max_element(queuedAtStep.begin(), queuedAtStep.end()), 48 * (150 + 200));

        // The displays went with the ear: the same spacing as the dots, except once, by the
        // stall (or the time without a server, and the new stream's lead-in).
        ASSERT_EQ(heardUs.size(), 20u);
        int stretched = 0;
        for (std::size_t i = 1; i < heardUs.size(); ++i) {
            const std::int64_t expectUs = (model[i].startMs - model[i - 1].startMs) * 1000;
            const std::int64_t extraUs = heardUs[i] - heardUs[i - 1] - expectUs;
            if (extraUs > 10'000 && extraUs >= lateUs - 10'000 && extraUs <= lateUs + 400'000) {
                ++stretched;
            } else {
                EXPECT_NEAR(static_cast<double>(extraUs), 0.0, 10'000.0) << "display " << i;
            }
        }
        if (lateUs > 0) {
            EXPECT_EQ(stretched, 1);
        } else {
            EXPECT_LE(stretched, 1);
        }
        if (!lost) continue;
        // Each display went when its step began to be heard, on the stream that played it (a
        // device that lost samples keeps its clock): its character gap before the dot, after
        // the dot before it. A dot cut by the lost server, or by one catching up, has its display
        // with the cut one or with its repeat, not twice; a display whose gap was heard before
        // the server failed went then.
        struct Window {
            std::int64_t fromUs, toUs;
        };
        std::vector<Window> windows;
        bool cut = false;
        for (const RecordingDevice::Stream& stream : device.Streams()) {
            for (const auto& t : FindTones(stream.frames, 48000, 100, 48)) {
                const std::int64_t onsetUs = stream.playsFromUs + t.start * 1'000'000 / 48000;
                if (std::exchange(cut, t.Length() < model[0].lengthMs * 48 - 12)) {
                    windows.back().toUs = onsetUs;
                } else {
                    windows.push_back({onsetUs, onsetUs});
                }
            }
        }
        ASSERT_EQ(windows.size(), heardUs.size());
        constexpr std::int64_t kGapUs = 150'000;  // the character gap at 20 wpm
        for (std::size_t i = 0; i < heardUs.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(heardUs[i], windows[i - 1].fromUs + model[i - 1].lengthMs * 1000 - 1'000)
                    << "display " << i << " before the dot before it has been heard";
            }
            EXPECT_LE(heardUs[i], windows[i].toUs - kGapUs + 10'000)
                << "display " << i << " after its gap";
        }
    }
}

// A stream whose writes block until `gate` opens: a server that has stopped taking samples. Once
// open it plays in real time (48 kHz) and keeps what it was given.
class StallingBackend final : public AudioBackend {
  public:
    StallingBackend(std::shared_ptr<Gate> gate, std::shared_ptr<Frames> played)
        : gate_(std::move(gate)), played_(std::move(played)) {}
    bool Open(std::int32_t, std::int32_t) override { return true; }
    bool Write(std::span<const std::int16_t> frames) override {
        gate_->Wait();
        if (played_->empty()) resumed_ = Clock::now();
        played_->insert(played_->end(), frames.begin(), frames.end());
        const auto n = static_cast<std::int64_t>(played_->size());
        std::this_thread::sleep_until(resumed_ + std::chrono::microseconds(n * 1000 / 48));
        return true;
    }
    void Close() override {}
    std::string Name() const override { return "stalling"; }

  private:
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<Frames> played_;  // read once the feeder has let go
    Clock::time_point resumed_;
};

TEST(StalledServer, ACallerThatDoesNotWaitIsNeverHeldAndEverySoundPlaysOnceTheServerResumes) {
    // The window's way: sounds are placed without waiting for them. The server takes nothing
    // for 3 s while fifteen tones of 100 ms, 100 ms apart, are placed; none of them is dropped.
    auto gate = std::make_shared<Gate>();
    auto played = std::make_shared<Frames>();
    AudioOutputOptions o;
    o.backends = {[gate, played] { return std::make_unique<StallingBackend>(gate, played); }};
    double longestMs = 0;
    {
        AudioOutput audio(o);
        audio.SetBlocking(false);
        for (int i = 0; i < 15; ++i) {
            const auto call = Clock::now();
            audio.PlayFrames(Frames(4800, 1000));
            audio.Wait(100);
            longestMs = std::max(longestMs, MsSince(call));
        }
        EXPECT_TRUE(audio.StreamOpen());
        EXPECT_FALSE(audio.OpenFailed());
        EXPECT_EQ(audio.QueuedFrames(), 15 * 4800);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_TRUE(audio.StreamOpen()) << "a stalled stream is kept";
        EXPECT_EQ(audio.QueuedFrames(), 15 * 4800) << "with everything queued";
        gate->Open();
        audio.SetBlocking(true);
        audio.Wait(50);  // waits for the stream to play out what was placed
    }
    std::printf("15 tones placed in at most %.1f ms per call during the stall\n", longestMs);
    EXPECT_LT(longestMs, 250.0);  // the open, at most; placing takes no time
    const auto tones = FindTones(*played, 48000, 500, 0);
    ASSERT_EQ(tones.size(), 15u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].Length(), 4800);
        EXPECT_EQ(tones[i].start - tones[0].start, static_cast<std::int64_t>(i) * 9600);
    }
}

TEST(StalledServer, OutputLetsGoWithinASecondOfAServerThatNeverResumes) {
    auto gate = std::make_shared<Gate>();
    auto played = std::make_shared<Frames>();
    AudioOutputOptions o;
    o.backends = {[gate, played] { return std::make_unique<StallingBackend>(gate, played); }};
    double releaseMs = 0;
    {
        AudioOutput audio(o);
        audio.SetBlocking(false);
        audio.PlayFrames(Frames(4800, 1000));
        audio.Wait(300);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto t = Clock::now();
        audio.Release();
        releaseMs = MsSince(t);
        EXPECT_FALSE(audio.StreamOpen());
    }
    std::printf("released a stalled stream in %.0f ms\n", releaseMs);
    EXPECT_LT(releaseMs, 1000);
    gate->Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Opens only once `gate` opens (a server that hangs while the stream is being opened), then
// records on `device`.
class HangingOpenBackend final : public AudioBackend {
  public:
    HangingOpenBackend(std::shared_ptr<Gate> gate, RecordingDevice& device)
        : gate_(std::move(gate)), inner_(device.Factory()()) {}
    bool Open(std::int32_t rate, std::int32_t buffer) override {
        gate_->Wait();
        return inner_->Open(rate, buffer);
    }
    bool Write(std::span<const std::int16_t> frames) override { return inner_->Write(frames); }
    void Close() override { inner_->Close(); }
    std::string Name() const override { return "hanging"; }

  private:
    std::shared_ptr<Gate> gate_;
    std::unique_ptr<AudioBackend> inner_;
};

TEST(HangingOpen, CallerGoesOnInTimeAndTheStreamPlaysWholeOnceItIsThere) {
    auto gate = std::make_shared<Gate>();
    RecordingDevice device(SteadyTime());
    AudioOutputOptions o;
    o.backends = {[gate, &device] { return std::make_unique<HangingOpenBackend>(gate, device); }};
    {
        AudioOutput audio(o);
        // While the open hangs, a tone still takes its length, in silence; a wait its own.
        const auto t = Clock::now();
        audio.PlayFrames(Frames(4800, 1000));
        const double firstMs = MsSince(t);
        audio.Wait(100);
        const double bothMs = MsSince(t);
        EXPECT_FALSE(audio.StreamOpen());
        EXPECT_FALSE(audio.OpenFailed());
        std::printf(
            "with the open hanging: a 100 ms tone took %.0f ms, then a 100 ms wait %.0f ms\n",
            firstMs, bothMs - firstMs);
        EXPECT_GE(firstMs, 100);
        EXPECT_LT(firstMs, o.openWaitUs / 1000.0 + 100 + 50);
        EXPECT_NEAR(bothMs - firstMs, 100, 30);

        gate->Open();
        audio.Wait(50);  // the stream comes during the wait
        EXPECT_TRUE(audio.StreamOpen());
        audio.PlayFrames(Frames(4800, 2000));
        audio.Wait(20);
    }
    const Frames all = device.AllFrames();
    const auto marks = FindTones(all, 48000, 500, 0);
    ASSERT_EQ(marks.size(), 1u) << "only the tone placed after the open";
    EXPECT_EQ(marks[0].Length(), 4800);
    EXPECT_EQ(all[static_cast<std::size_t>(marks[0].start)], 2000);
}

}  // namespace
}  // namespace keylark
