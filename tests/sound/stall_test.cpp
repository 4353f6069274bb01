// A sound server that stalls, hangs in the open or never resumes: keying goes on late and whole,
// the caller is never held for long, and the output lets go within a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sound/audio_output.h"
#include "sound/recording_backend.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/tone_analysis.h"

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

TEST(StalledServer, KeyingGoesOnLateAndWholeAndTheDisplaysFollowTheEar) {
    // Twenty e at 20 wpm; the server takes nothing for 0.6 s in the middle of them.
    VirtualTime time;
    RecordingDevice device{time};
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.time = &time;
    AudioOutput audio{o};
    EngineRig rig{audio, time};
    rig.panel.fields[KeyingPanel::Field::Edit2] = "20";
    rig.panel.fields[KeyingPanel::Field::Edit3] = "20";
    rig.panel.checks[KeyingPanel::Option::CheckBox4] = true;  // "speaks" before every e
    rig.window.edit8 = "8000";
    std::vector<std::int64_t> heardUs;  // when each character's display cue ran
    rig.speech.onSpeak = [&](const std::u32string& c) {
        if (c == U"e") audio.WhenHeard([&] { heardUs.push_back(time.NowUs()); });
    };
    const std::u32string text(20, U'e');
    const std::int64_t stallUs = 600'000;
    device.StallAt(time.NowUs() + 700'000, stallUs);
    const std::int64_t startUs = time.NowUs();
    rig.Play(text);
    const std::int64_t tookUs = time.NowUs() - startUs;
    // The last display goes with the last dot, which is heard after its step has returned.
    for (std::int64_t d = audio.RunDueCues(); d >= 0; d = audio.RunDueCues()) time.AdvanceUs(d);
    audio.Release();
    EXPECT_TRUE(rig.errors.empty());

    const auto model = ModelElements(text, "20", "20", true);
    ASSERT_EQ(model.size(), 20u);
    const auto tones = FindTones(device.AllFrames(), 48000, 100, 48);
    ASSERT_EQ(tones.size(), model.size()) << "every dot is played";
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE("dot " + std::to_string(i));
        EXPECT_NEAR(static_cast<double>(tones[i].Length()), model[i].lengthMs * 48.0, 12);
        // In the stream the rhythm is the model's, stall or not: nothing was cut or moved.
        EXPECT_NEAR(static_cast<double>(tones[i].start - tones[0].start),
                    (model[i].startMs - model[0].startMs) * 48.0, 12);
    }
    // The keying took the stall longer, not less.
    const std::int64_t modelUs = (model.back().startMs - model.front().startMs) * 1000;
    EXPECT_GE(tookUs, modelUs + stallUs);

    // The displays went with the ear: the same spacing as the dots, except once, by the stall.
    ASSERT_EQ(heardUs.size(), 20u);
    int stretched = 0;
    for (std::size_t i = 1; i < heardUs.size(); ++i) {
        const std::int64_t expectUs = (model[i].startMs - model[i - 1].startMs) * 1000;
        const std::int64_t extraUs = heardUs[i] - heardUs[i - 1] - expectUs;
        if (std::abs(extraUs - stallUs) <= 10'000) {
            ++stretched;
        } else {
            EXPECT_NEAR(static_cast<double>(extraUs), 0.0, 10'000.0) << "display " << i;
        }
    }
    EXPECT_EQ(stretched, 1);
}

// A stream whose writes block until `gate` opens: a server that has stopped taking samples. Once
// open it plays in real time (48 kHz).
class StallingBackend final : public AudioBackend {
  public:
    explicit StallingBackend(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    bool Open(std::int32_t, std::int32_t) override { return true; }
    bool Write(std::span<const std::int16_t> frames) override {
        gate_->Wait();
        if (played_ == 0) resumed_ = Clock::now();
        played_ += static_cast<std::int64_t>(frames.size());
        std::this_thread::sleep_until(resumed_ + std::chrono::microseconds(played_ * 1000 / 48));
        return true;
    }
    void Close() override {}
    std::string Name() const override { return "stalling"; }

  private:
    std::shared_ptr<Gate> gate_;
    Clock::time_point resumed_;
    std::int64_t played_ = 0;
};

TEST(StalledServer, CallerStaysResponsiveAndTheStreamIsGivenUpInTime) {
    auto gate = std::make_shared<Gate>();
    AudioOutputOptions o;
    o.backends = {[gate] { return std::make_unique<StallingBackend>(gate); }};
    {
        AudioOutput audio(o);
        double longestMs = 0;
        std::int64_t mostQueued = 0;
        const auto t = Clock::now();
        // Tones and waits of 100 ms for 3 s: past the give-up limit of 2 s.
        for (int i = 0; i < 30; ++i) {
            const auto call = Clock::now();
            if (i % 2 == 0) {
                audio.PlayFrames(Frames(4800, 1000));
            } else {
                audio.Wait(100);
            }
            longestMs = std::max(longestMs, MsSince(call));
            mostQueued = std::max(mostQueued, audio.QueuedFrames());
        }
        const double totalMs = MsSince(t);
        std::printf("30 calls of 100 ms in %.0f ms, longest %.0f ms, at most %.2f s queued\n",
                    totalMs, longestMs, mostQueued / 48000.0);
        // The stall limit holds the first call; the rest take their own length (after the
        // stream has been given up, a tone takes none, as without a device).
        EXPECT_LT(longestMs, 250 + 100 + 50);
        EXPECT_GE(totalMs, 2000);
        EXPECT_LT(totalMs, 3000 + 250 + 300);
        // What waits for the server is bounded: at most the give-up limit of sound was queued,
        // and then the stream was given up with its queue.
        EXPECT_LE(mostQueued, 48 * (2000 + 100));
        EXPECT_TRUE(audio.OpenFailed());
        EXPECT_EQ(audio.QueuedFrames(), 0);
    }
    gate->Open();  // lets the feeder left behind end
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(StalledServer, OutputLetsGoWithinASecondOfAServerThatNeverResumes) {
    auto gate = std::make_shared<Gate>();
    AudioOutputOptions o;
    o.backends = {[gate] { return std::make_unique<StallingBackend>(gate); }};
    double releaseMs = 0;
    {
        AudioOutput audio(o);
        audio.PlayFrames(Frames(4800, 1000));
        audio.Wait(300);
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
