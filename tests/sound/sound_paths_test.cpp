// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The sound paths a desktop has, on the virtual clock: a device written directly (ALSA, paced
// like a card or not paced at all), a server whose graph plays on while it stands still
// (PipeWire), a server reached through its latency, and none at all. Keying goes on late and
// whole on each; the device is opened once a run; a missing sound system is told once.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound/audio_output.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::EngineRig;
using testing::FindTones;
using testing::FoundTone;
using testing::ModelElements;

constexpr std::int64_t kPerMs = 48;  // frames

// The audio output and the keying engine on one device in virtual time.
struct Rig {
    VirtualTime time;
    RecordingDevice device{time};
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<EngineRig> engine;
    void Start() {
        AudioOutputOptions o;
        o.backends = {device.Factory()};
        o.time = &time;
        audio = std::make_unique<AudioOutput>(o);
        engine = std::make_unique<EngineRig>(*audio, time);
        engine->panel.fields[KeyingPanel::Field::Edit2] = "20";
        engine->panel.fields[KeyingPanel::Field::Edit3] = "20";
        engine->window.edit8 = "8000";
    }
    // Keys the text and lets the stream play out; the time it took [µs].
    std::int64_t Play(const std::u32string& text) {
        const std::int64_t startUs = time.NowUs();
        engine->Play(text);
        const std::int64_t tookUs = time.NowUs() - startUs;
        audio->Release();
        return tookUs;
    }
};

// The tones of the model's dots as heard, with the pieces of a dot cut by the server (shorter
// than a dot) counted apart.
struct Heard {
    std::vector<FoundTone> whole;
    int pieces = 0;
};
Heard Listen(const RecordingDevice& device) {
    Heard h;
    const std::int64_t dot = ModelElements(U"e", "20", "20", true).at(0).lengthMs * kPerMs;
    for (const FoundTone& t : FindTones(device.AllFrames(), 48000, 100, kPerMs)) {
        if (t.Length() < dot - 3 * kPerMs) {
            ++h.pieces;
        } else {
            h.whole.push_back(t);
        }
    }
    return h;
}

// Every dot once, whole, in the model's rhythm but for one step of lateness; the step [ms].
double ExpectRhythm(const Heard& h, const std::u32string& text) {
    const auto model = ModelElements(text, "20", "20", true);
    EXPECT_EQ(h.whole.size(), model.size()) << "every dot once";
    if (h.whole.size() != model.size()) return 0;
    double step = 0;
    double before = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(h.whole[i].Length()), model[i].lengthMs * 48.0, 12)
            << "dot " << i;
        const double error = static_cast<double>(h.whole[i].start - h.whole[0].start) -
                             (model[i].startMs - model[0].startMs) * 48.0;
        if (std::abs(error - before) > 12) {
            EXPECT_EQ(step, 0) << "one step at most, at dot " << i;
            step = (error - before) / 48;
        }
        before = error;
    }
    return step;
}

TEST(DirectDevice, OpenedOnceARunWhateverItsPacingAndWholeAcrossAStall) {
    // ALSA written directly: a device paced like a card, or one that takes every write at once
    // (a null or file device); its writes held for a while (the reader stopped) then go on
    // from where they stood: nothing is lost, nothing played twice.
    struct Case {
        const char* what;
        bool paced;
        std::int64_t stallUs;  // 0: none
        std::int64_t atUs;     // after the start
    };
    const Case cases[] = {
        {"paced", true, 0, 0},
        {"not paced", false, 0, 0},
        {"paced, held 0.6 s inside a dot", true, 600'000, 720'000},
        {"not paced, held 0.6 s inside a dot", false, 600'000, 720'000},
        {"not paced, held 3 s between dots", false, 3'000'000, 700'000},
        {"not paced, held 10 s between dots", false, 10'000'000, 700'000},
    };
    const std::u32string text = U"eeeeeeeeee eeeeeeeeee";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.device.SetTakesAhead(false);
        r.device.SetMayCatchUp(false);
        r.device.SetPaced(c.paced);
        if (c.stallUs > 0) r.device.StallAt(r.time.NowUs() + c.atUs, c.stallUs);
        r.Start();
        const std::int64_t tookUs = r.Play(text);
        EXPECT_EQ(r.device.OpenAttempts(), 1) << "one open for the run";
        EXPECT_TRUE(r.engine->errors.empty());
        const Heard h = Listen(r.device);
        EXPECT_EQ(h.pieces, 0);
        ExpectRhythm(h, text);
        // Keyed at the pace of real time, late by the stall.
        const auto model = ModelElements(text, "20", "20", true);
        const std::int64_t modelUs = (model.back().startMs - model.front().startMs) * 1000;
        EXPECT_GE(tookUs, modelUs + c.stallUs);
        EXPECT_LE(tookUs, modelUs + c.stallUs + 1'000'000);
    }
}

TEST(CuttingServer, AStallInsideADotCutsOnlyWhatTheServerPlayedAndTheDotGoesAgainWhole) {
    // PipeWire's graph plays on while its PulseAudio service stands still: the dot it was
    // playing is cut where the stall began. Inside a dot the stream is given up at the stall
    // limit; its sounds go to the next stream from where the server said it had played: the
    // dot it had begun plays again whole (the part already heard is the one exception). Between
    // dots the stream is kept and nothing is cut. Keying goes on late and whole.
    struct Case {
        const char* what;
        std::int64_t atUs;
        std::int64_t stallUs;
        bool inDot;
    };
    const Case cases[] = {
        {"0.6 s between dots", 700'000, 600'000, false},
        {"0.6 s inside a dot", 720'000, 600'000, true},
        {"3 s inside a dot", 720'000, 3'000'000, true},
        {"10 s between dots", 700'000, 10'000'000, false},
    };
    const std::u32string text(20, U'e');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.device.SetCutsWhenStalled(true);
        r.device.SetLatency(5'000);
        r.device.StallAt(r.time.NowUs() + c.atUs, c.stallUs);
        r.Start();
        const std::int64_t tookUs = r.Play(text);
        EXPECT_TRUE(r.engine->errors.empty());
        EXPECT_EQ(r.device.Streams().size(), c.inDot ? 2u : 1u)
            << "given up inside a dot, and a new stream; kept between dots";
        const Heard h = Listen(r.device);
        EXPECT_EQ(h.pieces, c.inDot ? 1 : 0) << "only what the server had played of a dot";
        ExpectRhythm(h, text);
        // Heard in real time: the dots after the stall come later by the stall and the new
        // stream's lead-in, at most 0.6 s more.
        std::vector<std::int64_t> onsetsUs;
        for (const RecordingDevice::Stream& stream : r.device.Streams()) {
            for (const FoundTone& t : FindTones(stream.frames, 48000, 100, kPerMs)) {
                if (t.Length() >= 45 * kPerMs) {
                    onsetsUs.push_back(stream.playsFromUs + t.start * 1'000'000 / 48000);
                }
            }
        }
        ASSERT_EQ(onsetsUs.size(), 20u);
        std::int64_t longestUs = 0;
        for (std::size_t i = 1; i < onsetsUs.size(); ++i) {
            longestUs = std::max(longestUs, onsetsUs[i] - onsetsUs[i - 1]);
        }
        EXPECT_GE(longestUs, c.stallUs);
        EXPECT_LE(longestUs, c.stallUs + 225'000 + 600'000);
        const auto model = ModelElements(text, "20", "20", true);
        EXPECT_GE(tookUs, (model.back().startMs - model.front().startMs) * 1000 + c.stallUs);
    }
}

TEST(KilledServer, WhatItHadTakenIntoItsLatencyAndNotPlayedIsPlayedAgain) {
    // The server reports as played what has left its latency (here 30 ms); a kill loses what
    // it had taken and not yet played. Killed inside a dot, or when the end of a dot had been
    // taken into the latency but not yet played (the last 10 ms of it): the dot is given back
    // and played whole on the next server; killed between dots, nothing is played twice.
    const std::u32string text(20, U'e');
    constexpr std::int64_t kLatencyUs = 30'000;
    // Where the fifth dot is heard, from a run without a kill (the same run in virtual time).
    std::int64_t openedUs = 0;
    FoundTone fifth;
    {
        Rig r;
        r.device.SetLatency(kLatencyUs);
        r.Start();
        r.Play(text);
        openedUs = r.device.Streams().at(0).openedUs;
        fifth = FindTones(r.device.Streams().at(0).frames, 48000, 100, kPerMs).at(4);
    }
    // The device has heard up to frame f at openedUs + f / rate + its latency.
    const auto heardAtUs = [&](std::int64_t frame) {
        return openedUs + frame * 1'000'000 / 48000 + kLatencyUs;
    };
    struct Case {
        const char* what;
        std::int64_t killUs;
        int pieces;
    };
    const Case cases[] = {
        {"between dots", heardAtUs(fifth.end + 40 * kPerMs), 0},
        {"inside a dot", heardAtUs(fifth.start + 20 * kPerMs), 1},
        {"the end of a dot taken, not yet played", heardAtUs(fifth.end - 10 * kPerMs), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.device.SetLatency(kLatencyUs);
        r.device.KillAt(c.killUs, c.killUs + 500'000);
        r.Start();
        r.Play(text);
        EXPECT_EQ(r.device.Streams().size(), 2u);
        const Heard h = Listen(r.device);
        EXPECT_EQ(h.pieces, c.pieces);
        ExpectRhythm(h, text);
    }
}

TEST(NoSound, TheFailureIsToldOnceAndAgainOnlyAfterSoundHasPlayedAndFailedAnew) {
    VirtualTime time;
    RecordingDevice device{time};
    AudioOutputOptions o;
    o.backends = {device.Factory(), device.Factory()};
    o.time = &time;
    AudioOutput audio{o};
    const std::vector<std::int16_t> tone(50 * kPerMs, 8000);
    const auto play = [&] {
        audio.RetryAfterFailure();  // the window does so at every start
        audio.PlayFrames(tone);
        audio.Wait(100);
    };
    device.SetRefusing(true);
    play();
    const OpenFailure refused{"recording", "memory", OpenFailure::Why::NoServer, {}};
    EXPECT_EQ(audio.TakeFailure(), (std::vector<OpenFailure>{refused, refused}))
        << "each thing tried, and why it failed";
    EXPECT_TRUE(audio.TakeFailure().empty()) << "told once";
    play();
    EXPECT_TRUE(audio.TakeFailure().empty()) << "not again while nothing has played";

    device.SetRefusing(false);
    play();
    EXPECT_TRUE(audio.StreamOpen());
    EXPECT_TRUE(audio.TakeFailure().empty());
    time.AdvanceUs(4'000'000);  // the stream closes after a spell of silence
    EXPECT_FALSE(audio.StreamOpen());
    device.SetRefusing(true);
    play();
    EXPECT_EQ(audio.TakeFailure().size(), 2u) << "failed anew after sound played";
}

}  // namespace
}  // namespace keylark
