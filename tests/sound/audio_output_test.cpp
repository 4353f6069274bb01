// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/resample.h"
#include "sound/wave_image.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::FindTones;
using testing::FoundTone;
using Frames = std::vector<std::int16_t>;

constexpr std::int64_t kRate = 48000;
constexpr std::int64_t kFramesPerMs = kRate / 1000;

// The frames of the time line that a sound of `frames` takes: whole milliseconds.
std::int64_t Slot(std::int64_t frames) {
    return (frames + kFramesPerMs - 1) / kFramesPerMs * kFramesPerMs;
}

Frames Mark(std::int64_t frames, std::int16_t value = 1000) {
    return Frames(static_cast<std::size_t>(frames), value);
}

// Runs of equal nonzero samples: the marks of Mark() as they were recorded.
struct MarkRun {
    std::int16_t value;
    std::int64_t start, end;
};
std::vector<MarkRun> Runs(const Frames& frames) {
    std::vector<MarkRun> runs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == 0) continue;
        if (!runs.empty() && runs.back().end == static_cast<std::int64_t>(i) &&
            runs.back().value == frames[i]) {
            ++runs.back().end;
        } else {
            runs.push_back(
                {frames[i], static_cast<std::int64_t>(i), static_cast<std::int64_t>(i) + 1});
        }
    }
    return runs;
}

// The audio output's options for a recording device in virtual time.
AudioOutputOptions Options(RecordingDevice& device, VirtualTime& time) {
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.time = &time;
    return o;
}

// The audio output on a recording device in virtual time, its feeder thread in lock step.
class VirtualOutput : public ::testing::Test {
  protected:
    // The marks recorded so far (the stream released first).
    std::vector<FoundTone> Recorded() {
        out.Release();
        const Frames all = device.AllFrames();
        return FindTones(all, kRate, 0.5, 0);
    }

    VirtualTime time;
    RecordingDevice device{time};
    AudioOutputOptions options = Options(device, time);
    AudioOutput out{options};
    const std::int64_t lead = options.leadFrames - options.bufferFrames;  // ahead of the writes
};

TEST_F(VirtualOutput, SoundsAndWaitsFollowOneAnotherSampleExact) {
    struct Step {
        bool mark;
        std::int64_t frames;
    };
    // Lengths that are no multiple of the feeder's chunk, as most tones are; the 1-frame and
    // 4799-frame marks take whole milliseconds of the time line (48 and 4800 frames).
    const std::vector<Step> steps = {{true, 3984}, {false, 50 * 48}, {true, 12000}, {false, 7 * 48},
                                     {true, 1},    {false, 48},      {true, 4799}};
    const std::int64_t t0 = out.NowUs();
    std::int64_t logical = 0;
    std::vector<std::int64_t> returnedUs;
    for (const Step& s : steps) {
        if (s.mark) {
            out.PlayFrames(Mark(s.frames));
        } else {
            out.Wait(static_cast<std::int32_t>(s.frames / kFramesPerMs));
        }
        logical += Slot(s.frames);
        // Logical now is exactly the end of what was placed.
        EXPECT_EQ(out.NowUs() - t0, logical * 1'000'000 / kRate);
        returnedUs.push_back(time.NowUs());
    }
    // The calls returned in step with the stream: each when the device had played up to its end
    // less the buffer that was filled at once at the open, to within one chunk.
    const std::int64_t startUs =
        returnedUs.front() - (Slot(steps[0].frames) - options.bufferFrames) * 1'000'000 / kRate;
    std::int64_t end = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        end += Slot(steps[i].frames);
        const std::int64_t expectedUs = (end - options.bufferFrames) * 1'000'000 / kRate;
        EXPECT_NEAR(static_cast<double>(returnedUs[i] - startUs), static_cast<double>(expectedUs),
                    options.chunkFrames * 1'000'000.0 / kRate)
            << "step " << i;
    }

    const auto marks = Recorded();
    ASSERT_EQ(marks.size(), 4u);
    // The buffer is filled at once at the open: what is placed then is heard one lead later.
    EXPECT_EQ(marks[0].start, options.leadFrames) << "the stream opens with the lead of silence";
    std::int64_t at = options.leadFrames;
    std::size_t m = 0;
    for (const Step& s : steps) {
        if (s.mark) {
            EXPECT_EQ(marks[m].start, at) << "mark " << m;
            EXPECT_EQ(marks[m].Length(), s.frames) << "mark " << m;
            ++m;
        }
        at += Slot(s.frames);
    }
    const auto streams = device.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_GE(static_cast<std::int64_t>(streams[0].frames.size()), at + options.bufferFrames)
        << "the tail is written out before the stream closes";
}

TEST_F(VirtualOutput, LogicalTimeCatchesUpOnlyAfterTheSlack) {
    struct Case {
        std::int64_t idleMs;
        std::int64_t gapFrames;  // silence between the two marks
    };
    const std::int64_t slackMs = options.slackFrames / kFramesPerMs;
    const Case cases[] = {{0, 0},
                          {slackMs * 3 / 5, 0},
                          {slackMs + 5, (slackMs + 5) * kFramesPerMs},
                          {1000, 1000 * kFramesPerMs}};
    for (const Case& c : cases) {
        out.PlayFrames(Mark(480, 1000));
        time.AdvanceUs(c.idleMs * 1000);  // the user-interface thread was busy or idle
        const std::int64_t before = out.NowUs();
        out.PlayFrames(Mark(240, 2000));
        EXPECT_EQ(out.NowUs() - before, 5000) << "idle " << c.idleMs << " ms";
        out.Wait(100);
    }
    out.Release();
    const auto runs = Runs(device.AllFrames());
    ASSERT_EQ(runs.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("idle " + std::to_string(cases[i].idleMs) + " ms");
        const MarkRun& a = runs[2 * i];
        const MarkRun& b = runs[2 * i + 1];
        EXPECT_EQ(a.end - a.start, 480);
        EXPECT_EQ(b.end - b.start, 240);
        // The catch-up lands on the feeder's chunk grid.
        EXPECT_NEAR(static_cast<double>(b.start - a.end), static_cast<double>(cases[i].gapFrames),
                    cases[i].gapFrames == 0 ? 0.0 : options.chunkFrames);
        if (i + 1 < std::size(cases)) {
            EXPECT_EQ(runs[2 * i + 2].start - b.end, 100 * 48) << "the wait after it";
        }
    }
}

TEST_F(VirtualOutput, TimerCountdownEndsExactlyAtItsLogicalTime) {
    // The step timer is armed at T with 125 ms, the dot takes 83 ms, the event is delivered a
    // little late; the character gap of 250 ms then starts at T + 125 ms.
    out.Wait(10);
    const std::int64_t t = out.NowUs();
    out.PlayFrames(Mark(83 * 48));
    const std::int64_t delay = out.RealDelayUntilUs(t + 125'000);
    // 42 ms are left; the real-time estimate between two writes is good to one chunk.
    EXPECT_GE(delay, 42'000 - options.chunkFrames * 1'000'000 / kRate);
    EXPECT_LE(delay, 42'000);
    time.AdvanceUs(delay + 3'000);
    out.AdvanceTo(t + 125'000);
    EXPECT_EQ(out.NowUs(), t + 125'000);
    out.Wait(250);
    out.PlayFrames(Mark(250 * 48));

    // Overdue (the step took longer than the countdown): AdvanceTo changes nothing.
    const std::int64_t t2 = out.NowUs() - 250'000;
    EXPECT_EQ(out.RealDelayUntilUs(t2 + 125'000), 0);
    out.AdvanceTo(t2 + 125'000);
    out.Wait(250);
    out.PlayFrames(Mark(48));

    const auto marks = Recorded();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].start - marks[0].end, (125 - 83 + 250) * 48);
    EXPECT_EQ(marks[2].start - marks[1].end, 250 * 48);
}

TEST(VirtualOutputLate, SoundThatMissedItsPlaceIsShiftedWhole) {
    // With a slack longer than the lead, a sound can arrive after the feeder has passed its
    // place: it is played whole at the first free frame and the time line moves with it.
    VirtualTime time;
    RecordingDevice device{time};
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.time = &time;
    o.slackFrames = 48000;
    AudioOutput out{o};
    const Frames first(480, 1000), second(480, 2000), third(480, 3000);
    out.PlayFrames(first);
    const std::int64_t idleMs = o.leadFrames / kFramesPerMs + 50;  // longer than the lead
    time.AdvanceUs(idleMs * 1000);
    const std::int64_t before = out.NowUs();
    out.PlayFrames(second);
    out.PlayFrames(third);
    EXPECT_EQ(out.NowUs() - before, 20'000) << "logical time goes on from where it stood";
    out.Release();

    const Frames all = device.AllFrames();
    const auto marks = FindTones(all, kRate, 0.5, 0);
    ASSERT_EQ(marks.size(), 1u + 1u) << "the second and third are back to back";
    EXPECT_EQ(marks[0].Length(), 480);
    EXPECT_EQ(marks[1].Length(), 960);
    const std::int64_t gap = marks[1].start - marks[0].end;
    const std::int64_t lead = o.leadFrames - o.bufferFrames;
    EXPECT_GT(gap, idleMs * 48 - lead - o.chunkFrames);
    EXPECT_LT(gap, idleMs * 48);
    EXPECT_EQ(Frames(all.begin() + marks[1].start, all.begin() + marks[1].start + 480), second);
    EXPECT_EQ(Frames(all.begin() + marks[1].start + 480, all.begin() + marks[1].end), third);
}

TEST(VirtualOutputClose, TheSoundingToneFadesOutAlsoOneHandedOverWholeAndTheStreamGoesSoon) {
    // A close while a tone sounds: it ends early in an 8 ms ramp from full height (no click),
    // whether the stream took it whole (a short tone) or chunk by chunk, and the stream has
    // closed soon after the ramp.
    struct Case {
        const char* what;
        std::int64_t toneMs;
        bool takesAhead;
    };
    const Case cases[] = {{"a short tone, taken whole", 250, true},
                          {"a long tone, chunk by chunk", 700, true},
                          {"a short tone, on a stream that takes chunks only", 250, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualTime time;
        RecordingDevice device{time};
        device.SetTakesAhead(c.takesAhead);
        const AudioOutputOptions o = Options(device, time);
        AudioOutput out{o};
        out.SetBlocking(false);
        constexpr std::int16_t kHeight = 9600;
        out.PlayFrames(Mark(c.toneMs * kFramesPerMs, kHeight));
        // 60 ms of it heard.
        time.AdvanceUs((o.leadFrames / kFramesPerMs + 60) * 1000);
        const std::int64_t closeUs = time.NowUs();
        out.FadeOut();
        out.Release();
        EXPECT_LT(time.NowUs() - closeUs, 150'000) << "released soon";
        const auto streams = device.Streams();
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_GE(streams[0].closedUs, 0) << "the stream has closed";
        const Frames& all = streams[0].frames;
        const auto last = std::find_if(all.rbegin(), all.rend(), [](auto v) { return v != 0; });
        ASSERT_NE(last, all.rend());
        const auto end = static_cast<std::int64_t>(all.rend() - last);  // past the last sound
        const auto first = std::find_if(all.begin(), all.end(), [](auto v) { return v != 0; });
        const std::int64_t start = first - all.begin();
        // Cut: what is heard after the close is the buffer's 40 ms and a chunk, then the ramp.
        EXPECT_LT(end - start, (60 + 40 + 10 + 8 + 10) * kFramesPerMs);
        const std::int64_t ramp = 8 * kFramesPerMs;
        for (std::int64_t i = start; i < end - ramp; ++i) {
            ASSERT_EQ(all[static_cast<std::size_t>(i)], kHeight) << "full height at " << i;
        }
        for (std::int64_t j = 0; j < ramp; ++j) {
            const double expect = kHeight * double(ramp - j) / ramp;
            ASSERT_NEAR(all[static_cast<std::size_t>(end - ramp + j)], expect, kHeight / ramp + 1)
                << "ramp at " << j;
        }
    }
}

TEST_F(VirtualOutput, StreamClosesAfterThreeSecondsOfSilenceAndReopens) {
    out.PlayFrames(Mark(480));
    time.AdvanceUs(2'900'000);
    EXPECT_TRUE(out.StreamOpen());
    const std::int64_t before = out.NowUs();
    time.AdvanceUs(400'000);
    EXPECT_FALSE(out.StreamOpen());
    EXPECT_EQ(device.Streams().size(), 1u);
    EXPECT_GE(device.Streams()[0].closedUs, 0);

    // The clock goes on in real time while closed, and the next sound opens a new stream.
    time.AdvanceUs(1'000'000);
    EXPECT_NEAR(static_cast<double>(out.NowUs() - before), 1'400'000.0, 5'000.0);
    out.PlayFrames(Mark(480));
    EXPECT_TRUE(out.StreamOpen());
    const auto streams = device.Streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(device.OpenAttempts(), 2);
    const std::int64_t silence = 3 * kRate;
    EXPECT_GE(static_cast<std::int64_t>(streams[0].frames.size()), 480 + silence);
    // The lead of silence before the mark, then the idle spell to a chunk.
    EXPECT_LE(static_cast<std::int64_t>(streams[0].frames.size()),
              options.leadFrames + 480 + silence + options.chunkFrames);
}

TEST_F(VirtualOutput, DisplayCuesRunWhenWhatFollowsThemBeginsToBeHeard) {
    const std::int64_t leadUs = std::int64_t{options.leadFrames} * 1'000'000 / kRate;
    const std::int64_t chunkUs = std::int64_t{options.chunkFrames} * 1'000'000 / kRate;
    out.Wait(100);                                  // the stream is open and running
    std::vector<std::pair<int, std::int64_t>> ran;  // cue, virtual real time it ran at
    out.WhenHeard([&] { ran.push_back({1, time.NowUs()}); });
    out.WhenHeard([&] { ran.push_back({2, time.NowUs()}); });
    EXPECT_TRUE(ran.empty()) << "nothing placed at logical now is heard yet";
    const std::int64_t placedUs = time.NowUs();
    // A step is heard from its first silence: the cues before it go where it begins.
    out.Wait(20);
    out.WhenHeard([&] { ran.push_back({3, time.NowUs()}); });
    // The cues run inside the blocking calls: the first two when the silence begins to be heard,
    // the third with the tone after it.
    out.PlayFrames(Mark(options.leadFrames + 50 * kFramesPerMs));
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].first, 1);
    EXPECT_EQ(ran[1].first, 2);
    EXPECT_EQ(ran[2].first, 3);
    EXPECT_NEAR(static_cast<double>(ran[0].second - placedUs), leadUs, chunkUs);
    EXPECT_EQ(ran[1].second, ran[0].second);
    EXPECT_NEAR(static_cast<double>(ran[2].second - ran[0].second), 20'000, chunkUs);

    // A cue with no sound after it goes at its own time once the step has ended, and is run from
    // the caller's event loop.
    out.WhenHeard([&] { ran.push_back({4, time.NowUs()}); });
    out.StepEnded();
    const std::int64_t delay = out.RunDueCues();
    EXPECT_NEAR(static_cast<double>(delay), leadUs, chunkUs);
    EXPECT_EQ(ran.size(), 3u);
    // Input's own changes follow the cues that wait, and run at once when none does.
    out.AfterHeard([&] { ran.push_back({5, time.NowUs()}); });
    EXPECT_EQ(ran.size(), 3u);
    time.AdvanceUs(delay);
    EXPECT_EQ(out.RunDueCues(), -1);
    ASSERT_EQ(ran.size(), 5u);
    EXPECT_EQ(ran[4].first, 5);
    out.AfterHeard([&] { ran.push_back({6, time.NowUs()}); });
    EXPECT_EQ(ran.size(), 6u);

    // Without a stream nothing lags behind the clock: a cue runs once its step has ended.
    out.Release();
    out.WhenHeard([&] { ran.push_back({7, time.NowUs()}); });
    out.StepEnded();
    EXPECT_EQ(out.RunDueCues(), -1);
    EXPECT_EQ(ran.size(), 7u);
}

TEST_F(VirtualOutput, WithoutADeviceSoundReturnsAtOnceAndWaitsKeepTime) {
    device.SetRefusing(true);
    const std::int64_t t0 = time.NowUs();
    const std::int64_t l0 = out.NowUs();
    out.PlayFrames(Mark(4800));
    EXPECT_EQ(time.NowUs(), t0) << "a refused sound takes no time";
    EXPECT_TRUE(out.OpenFailed());
    out.Wait(100);
    EXPECT_EQ(time.NowUs() - t0, 100'000) << "a wait still waits, in steady time";
    EXPECT_EQ(out.NowUs() - l0, 100'000);
    for (int i = 0; i < 10; ++i) {
        out.PlayFrames(Mark(480));
        out.Wait(10);
    }
    EXPECT_EQ(device.OpenAttempts(), 1) << "the refusal is remembered";

    out.RetryAfterFailure();  // the next start of playback
    out.PlayFrames(Mark(480));
    EXPECT_EQ(device.OpenAttempts(), 2);
    EXPECT_TRUE(out.OpenFailed());

    device.SetRefusing(false);
    out.Wait(10);
    EXPECT_EQ(device.OpenAttempts(), 2) << "no retry before RetryAfterFailure";
    out.RetryAfterFailure();
    out.PlayFrames(Mark(480));
    EXPECT_EQ(device.OpenAttempts(), 3);
    EXPECT_TRUE(out.StreamOpen());
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(VirtualOutput, ImagesAreResampledToTheStreamWithTheirLength) {
    struct Case {
        std::int32_t rate;
        std::int32_t ms;
    };
    const Case cases[] = {{3000, 83}, {8000, 50}, {44100, 83}, {99999, 30}, {2000, 250}};
    for (const Case& c : cases) {
        out.PlayWaveImage(BuildWaveImage(750, c.ms, 127, c.rate));
        out.Wait(100);
    }
    // A block of 16-bit speech-like PCM at 22050 Hz.
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < 2205; ++i) {
        const auto v =
            static_cast<std::int16_t>(20000 * std::sin(i * 2 * 3.14159265 * 500 / 22050));
        pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    out.PlayPcm({22050, 16, pcm});

    out.Release();
    const Frames all = device.AllFrames();
    const auto tones = FindTones(all, kRate, 0.2 * 32768 * kStreamGain, 48);
    ASSERT_EQ(tones.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].rate) + " Hz");
        const std::int32_t n = ToneSampleCount(cases[i].ms, cases[i].rate);
        const double frames = n * 48000.0 / cases[i].rate;
        // The resampler smooths the edges; the 20 % threshold sees a little less.
        EXPECT_NEAR(static_cast<double>(tones[i].Length()), frames, 24.0);  // 0.5 ms
        EXPECT_NEAR(tones[i].frequencyHz, 750.0, 15.0);
        EXPECT_NEAR(tones[i].peak, 127.0 / 128 * 32768 * kStreamGain, 0.1 * 32768);
    }
    EXPECT_NEAR(static_cast<double>(tones.back().Length()), 4800.0, 12.0);
    EXPECT_NEAR(tones.back().frequencyHz, 500.0, 10.0);
}

TEST_F(VirtualOutput, UnplayableImagesAreDroppedAtOnce) {
    std::vector<std::uint8_t> image = BuildWaveImage(750, 83, 7, 3000);
    image[22] = 2;  // two channels
    const std::int64_t t0 = time.NowUs();
    out.PlayWaveImage(image);
    out.PlayWaveImage({});
    image[22] = 1;
    image[34] = 24;  // 24 bits
    out.PlayWaveImage(image);
    EXPECT_EQ(time.NowUs(), t0);
    EXPECT_EQ(device.OpenAttempts(), 0);
}

}  // namespace
}  // namespace keylark
