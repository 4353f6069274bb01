// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/element_output.h"

#include <gtest/gtest.h>

#include <cmath>

#include "keying/text8.h"
#include "sound/resample.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::EngineRig;
using testing::FindTones;
using testing::FoundTone;

// The engine keying through the real element output and audio output onto a recording device,
// in virtual time.
class ThroughTheEngine : public ::testing::Test {
  protected:
    AudioOutputOptions Options() {
        AudioOutputOptions o;
        o.backends = {device.Factory()};
        o.time = &time;
        return o;
    }
    // The tones recorded while the text played.
    std::vector<FoundTone> Play(const std::u32string& text) {
        const std::size_t before = device.AllFrames().size();
        rig.Play(text);
        audio.Release();
        const auto all = device.AllFrames();
        const std::span<const std::int16_t> frames(all.begin() + static_cast<long>(before),
                                                   all.end());
        // Silence is 0, and so is a tone's midpoint; the quietest tone (amplitude 1) peaks at
        // 1/128 of the stream's scale, well above the threshold.
        return FindTones(frames, 48000, 100, 48);
    }

    VirtualTime time;
    RecordingDevice device{time};
    AudioOutput audio{Options()};
    EngineRig rig{audio, time};
};

TEST_F(ThroughTheEngine, DeviceAndVolumeShapeEveryElement) {
    struct Case {
        const char* name;
        bool soundCard;
        std::int32_t slider;  // TrackBar1 position
        double peak;          // expected |sample − mean|
        std::int32_t dotMs, dashMs, gapMs;
    };
    const double lsb8 = 32768.0 / 128 * kStreamGain;  // one step of the 8-bit image in the stream
    const Case cases[] = {
        {"sound card, start-up volume", true, -1, 7 * lsb8, 83, 250, 83},
        {"sound card, loudest", true, 0, 127 * lsb8, 83, 250, 83},
        {"sound card, silent", true, 127, 0, 83, 250, 83},
        // The speaker follows its own formula and ignores the volume.
        {"speaker, loudest", false, 0, 8192 * kStreamGain, 100, 300, 100},
        {"speaker, silent slider", false, 127, 8192 * kStreamGain, 100, 300, 100},
    };
    std::int64_t loudestUs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementOutputFormCreate(rig.volume);
        if (c.slider >= 0) TrackBar1Change(rig.volume, c.slider);
        EXPECT_EQ(rig.volume.Amplitude, c.slider >= 0 ? 127 - c.slider : 7);
        rig.panel.soundCard = c.soundCard;
        rig.panel.fields[KeyingPanel::Field::Edit1] = "600";
        rig.window.edit8 = "8000";
        const std::int64_t before = time.NowUs();
        const auto tones = Play(U"a");  // dot, dash
        const std::int64_t tookUs = time.NowUs() - before;
        if (c.slider == 0 && c.soundCard) loudestUs = tookUs;
        if (c.peak == 0) {
            // Silence of the tones' full length: nothing in the stream, and the run takes as
            // long as the loudest one.
            EXPECT_TRUE(tones.empty());
            EXPECT_EQ(tookUs, loudestUs);
            continue;
        }
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_NEAR(static_cast<double>(tones[0].Length()), c.dotMs * 48.0, 12);
        EXPECT_NEAR(static_cast<double>(tones[1].Length()), c.dashMs * 48.0, 12);
        EXPECT_NEAR(static_cast<double>(tones[1].start - tones[0].end), c.gapMs * 48.0, 12);
        for (const FoundTone& t : tones) {
            if (c.peak > 0) {
                EXPECT_NEAR(t.frequencyHz, 600.0, 6.0);
            }
            EXPECT_NEAR(t.peak, c.peak, 0.12 * c.peak + lsb8);
        }
        EXPECT_TRUE(rig.errors.empty());
    }
}

TEST_F(ThroughTheEngine, FullVolumeNeverClipsAndTonesSitOnTheSilence) {
    struct Case {
        const char* edit1;
        const char* edit8;
    };
    // The resampler rings most at low rates and high tones, where a full-volume tone used to
    // clip.
    const Case cases[] = {{"750", "3000"},   {"1800", "3000"}, {"750", "8000"},
                          {"1000", "11025"}, {"750", "44100"}, {"5000", "99999"}};
    TrackBar1Change(rig.volume, 0);  // the loudest
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit1) + " Hz at " + c.edit8);
        rig.panel.fields[KeyingPanel::Field::Edit1] = c.edit1;
        rig.window.edit8 = c.edit8;
        const std::size_t before = device.AllFrames().size();
        const auto tones = Play(U"t");  // one dash of 250 ms
        ASSERT_EQ(tones.size(), 1u);
        const auto all = device.AllFrames();
        int clipped = 0;
        for (std::size_t i = before; i < all.size(); ++i) {
            if (all[i] >= 32767 || all[i] <= -32767) ++clipped;
        }
        EXPECT_EQ(clipped, 0);
        EXPECT_GT(tones[0].peak, 0.4 * 32768);
        // The tone swings about the level of the silence around it: no step at its edges. (Its
        // mean over whole periods; one 8-bit step off would be 0.75 / 128 of full scale.)
        const double hz = std::stod(c.edit1) * (c.edit1 == std::string("1800") ? 2.0 / 3 : 1);
        const auto periods = static_cast<std::int64_t>(tones[0].Length() * hz / 48000);
        const auto span = static_cast<std::int64_t>(std::llround(periods * 48000 / hz));
        double sum = 0;
        for (std::int64_t i = 0; i < span; ++i) sum += all[before + tones[0].start + i];
        EXPECT_NEAR(sum / span, 0.0, 0.0005 * 32768);
    }
}

TEST_F(ThroughTheEngine, DeviceSwitchTakesEffectWithTheNextCharacter) {
    rig.panel.fields[KeyingPanel::Field::Edit1] = "700";
    rig.window.edit8 = "8000";
    TrackBar1Change(rig.volume, 0);
    rig.memo.UserEdit(U"ee");
    rig.sequencer.Button1Click();         // the lead-in
    ASSERT_TRUE(rig.DeliverNextTimer());  // the first e, on the sound card
    // A switch between two characters: the next step takes the speaker's timings and path.
    rig.panel.soundCard = false;
    rig.RunEvents();
    audio.Release();
    const auto tones = FindTones(device.AllFrames(), 48000, 100, 48);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(static_cast<double>(tones[0].Length()), 83 * 48.0, 12);
    EXPECT_NEAR(tones[0].peak, 127 * 256.0 * kStreamGain, 0.12 * 127 * 256);
    EXPECT_NEAR(static_cast<double>(tones[1].Length()), 100 * 48.0, 12);
    EXPECT_NEAR(tones[1].peak, 8192 * kStreamGain, 100);
    // Between them: the rest of the sound card's step timer countdown (125 − 83), then the
    // character gap of the new step, which already has the speaker's timings (300).
    EXPECT_NEAR(static_cast<double>(tones[1].start - tones[0].end), (125 - 83 + 300) * 48.0, 12);
}

TEST_F(ThroughTheEngine, RefusedRateShowsTheMessageForEveryElementAndPlaysOn) {
    rig.window.edit8 = "1000";  // 750 Hz > 600
    const auto tones = Play(U"a e");
    EXPECT_TRUE(tones.empty());
    EXPECT_EQ(rig.window.messages, std::vector<std::string>(3, "Sample rate 1000  too Low"));
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(rig.sequencer.Position, 1) << "playback went on to the end";
}

TEST_F(ThroughTheEngine, BadRateTextHaltsPlaybackWithTheIntegerMessage) {
    rig.window.edit8 = "8k";
    const auto tones = Play(U"ab");
    EXPECT_TRUE(tones.empty());
    EXPECT_EQ(rig.errors, std::vector<std::string>{"'8k' 不是有效的整数值"});
    EXPECT_FALSE(rig.timer1.Enabled());
}

TEST(SpeakerBeep, SquareWaveOfTheElementsLengthOrNothing) {
    testing::CapturingPlayer player;
    SpeakerBeep(player, 1000, 100);
    ASSERT_EQ(player.blocks.size(), 1u);
    const auto& b = player.blocks[0];
    EXPECT_EQ(b.sampleRate, 48000);
    EXPECT_EQ(b.bitsPerSample, 16);
    ASSERT_EQ(b.bytes.size(), 4800u * 2);
    // 1000 Hz at 48000: 24 frames high, 24 low.
    auto at = [&](std::size_t i) {
        return static_cast<std::int16_t>(b.bytes[2 * i] | (b.bytes[2 * i + 1] << 8));
    };
    EXPECT_EQ(at(0), 8192);
    EXPECT_EQ(at(23), 8192);
    EXPECT_EQ(at(24), -8192);
    EXPECT_EQ(at(47), -8192);
    EXPECT_EQ(at(48), 8192);

    for (auto [hz, ms] :
         {std::pair{36, 100}, {32768, 100}, {0, 100}, {-750, 100}, {750, 0}, {750, -100}}) {
        SpeakerBeep(player, hz, ms);
    }
    EXPECT_EQ(player.blocks.size(), 1u) << "refused frequencies and lengths play nothing";
    SpeakerBeep(player, 37, 10);
    SpeakerBeep(player, 32767, 10);
    EXPECT_EQ(player.blocks.size(), 3u);
}

TEST(ElementOutput, NegativeLengthsAreSkippedAndNeverWaited) {
    testing::VirtualKeyer keyer;  // for its clock and panel
    testing::VirtualClock& clock = keyer.clock;
    testing::FakePanel& panel = keyer.panel;
    testing::CapturingPlayer speaker;
    testing::FakeToneWindow window;
    testing::CapturingPlayer card;
    ToneSynthesis tone{window, card};
    KeyingTimings timings{-10, -30, -10, 0, 0};
    KeyingVolume volume;
    DeviceElementOutput output{panel, tone, speaker, clock, volume};
    for (bool soundCard : {true, false}) {
        panel.soundCard = soundCard;
        output.PlayDot(750, timings);
        output.PlayDash(750, timings);
        output.ElementGap(timings);
    }
    EXPECT_TRUE(card.images.empty());
    EXPECT_TRUE(speaker.blocks.empty());
    EXPECT_EQ(clock.Now(), 0);
    EXPECT_TRUE(window.messages.empty());

    // Length 0 still goes through the tone synthesis (a header-only image), as a dot would.
    timings = {0, 0, 0, 0, 0};
    panel.soundCard = true;
    output.PlayDot(750, timings);
    ASSERT_EQ(card.images.size(), 1u);
    EXPECT_EQ(card.images[0].size(), 46u);
}

}  // namespace
}  // namespace keylark
