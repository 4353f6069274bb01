// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/tone_synthesis.h"

#include <gtest/gtest.h>

#include "keying/keylark_error.h"
#include "sound/wave_image.h"
#include "tests/sound/sound_fakes.h"

namespace keylark {
namespace {

using testing::CapturingPlayer;
using testing::FakeToneWindow;

// Drives ToneSynthesis through a fake window and a capturing player. Each PlayTone reads the rate
// from edit8 anew and ends in one of three ways: an image equal to BuildWaveImage's reaches the
// player, a message reaches the window, or KeylarkError is thrown. gtest makes a new fixture for
// each test, so images built in one are not there in the next.
class ToneSynthesisTest : public ::testing::Test {
  protected:
    FakeToneWindow window;
    CapturingPlayer player;
    // Members are initialised in the order they are declared, so window and player must stay above
    // the tone built from them.
    keylark::ToneSynthesis tone{window, player};
    void PlayTone(std::int32_t f, std::int32_t d, std::uint8_t a) { tone.PlayTone(f, d, a); }
};

TEST_F(ToneSynthesisTest, PlaysTheImageOfTheRateInEdit8) {
    window.edit8 = "3000";
    PlayTone(500, 83, 7);
    // 1F40 in hexadecimal is 8000, the rate expected for the second image.
    window.edit8 = " $1F40";  // the field conversion: blanks first, hexadecimal after $
    PlayTone(750, 100, 20);
    ASSERT_EQ(player.images.size(), 2u);
    EXPECT_EQ(player.images[0], BuildWaveImage(500, 83, 7, 3000));
    EXPECT_EQ(player.images[1], BuildWaveImage(750, 100, 20, 8000));
    EXPECT_EQ(tone.SampleRate(), 8000);
    EXPECT_TRUE(window.messages.empty());
}

// The same tone is built once and played as often as it is keyed; any of the four inputs that
// decide its bytes makes another image.
TEST_F(ToneSynthesisTest, TheSameToneIsBuiltOnce) {
    window.edit8 = "3000";
    struct Tone {
        std::int32_t f, d;
        std::uint8_t a;
        std::string rate;
    };
    // Eight tones, five of them distinct: entries 0, 2 and 7 are equal, and so are 1 and 3. The
    // last comes back after other frequencies, amplitudes and rates, so keeping just the latest
    // image would give a higher count.
    const Tone tones[] = {{750, 83, 7, "3000"},  {750, 250, 7, "3000"}, {750, 83, 7, "3000"},
                          {750, 250, 7, "3000"}, {751, 83, 7, "3000"},  {750, 83, 8, "3000"},
                          {750, 83, 7, "8000"},  {750, 83, 7, "3000"}};
    for (const Tone& t : tones) {
        window.edit8 = t.rate;
        PlayTone(t.f, t.d, t.a);
    }
    ASSERT_EQ(player.images.size(), std::size(tones));
    for (std::size_t i = 0; i < std::size(tones); ++i) {
        EXPECT_EQ(player.images[i],
                  BuildWaveImage(tones[i].f, tones[i].d, tones[i].a, std::stoi(tones[i].rate)))
            << i;
    }
    EXPECT_EQ(tone.ImagesBuilt(), 5);  // the dot and the dash once, then one for each change
}

TEST_F(ToneSynthesisTest, SampleRateCheckAtEveryCall) {
    struct Case {
        std::int32_t frequency;
        const char* edit8;
        bool plays;
    };
    // A tone plays when its frequency is at most 0.6 × rate, and the comparison is signed: at
    // -5000 the limit is -3000, so -750 is refused and -3001 plays. At rate 0 the limit is 0,
    // which 0 Hz meets.
    const Case cases[] = {
        {1800, "3000", true},  // 1800 = 3000 × 0.6 exactly
        {1801, "3000", false}, {750, "1250", true},    {751, "1250", false},
        {750, "5", false},     {750, "0", false},      {0, "0", true},
        {1, "-5", false},      {-750, "-5000", false}, {-3001, "-5000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + c.edit8);
        player.images.clear();
        window.messages.clear();
        window.edit8 = c.edit8;
        PlayTone(c.frequency, 83, 7);
        // The rate is expected to be updated for refused tones too.
        EXPECT_EQ(tone.SampleRate(), std::stoi(c.edit8));
        if (c.plays) {
            EXPECT_EQ(player.images.size(), 1u);
            EXPECT_TRUE(window.messages.empty());
        } else {
            EXPECT_TRUE(player.images.empty());
            ASSERT_EQ(window.messages.size(), 1u);
            EXPECT_EQ(window.messages[0], std::string("Sample rate ") + c.edit8 + "  too Low");
        }
    }
    // The message comes again with every element while the rate stays too low.
    window.messages.clear();
    window.edit8 = "3000";
    for (int i = 0; i < 3; ++i) PlayTone(1801, 83, 7);
    EXPECT_EQ(window.messages, std::vector<std::string>(3, "Sample rate 3000  too Low"));
}

TEST_F(ToneSynthesisTest, BadSampleRateTextThrowsBeforeAnySound) {
    // A trailing blank is refused although leading ones are accepted, and 99999999999 does not fit
    // in 32 bits.
    for (const char* text : {"", "3000 ", "30x0", "99999999999"}) {
        SCOPED_TRACE(text);
        window.edit8 = text;
        try {
            PlayTone(750, 83, 7);
            ADD_FAILURE() << "no exception";
        } catch (const KeylarkError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' 不是有效的整数值");
        }
    }
    EXPECT_TRUE(player.images.empty());
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace keylark
