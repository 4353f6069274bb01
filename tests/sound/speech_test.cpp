// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Character speech through the real speech engine, alone and on the keying engine's time line.

#include "sound/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/audio_output.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/sound_fakes.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::CapturingPlayer;
using testing::EngineRig;
using testing::FindTones;
using testing::FoundTone;

std::vector<std::int16_t> Samples(const CapturingPlayer::Block& block) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < block.bytes.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(block.bytes[i] | (block.bytes[i + 1] << 8)));
    }
    return out;
}

double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

int Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    return peak;
}

TEST(EngineSpeech, SaysTheCharacterAsTheUserSeesIt) {
    enum class Said { Nothing, Silence, Speech };
    struct Case {
        const char* name;
        std::u32string text;
        Said said;
    };
    const Case cases[] = {
        {"a letter", U"e", Said::Speech},
        // Handed over as its own character: as a lone 8-bit code it would say nothing.
        {"a Latin-1 letter", U"\u00e5", Said::Speech},
        {"a character beyond Latin-1", U"\u4e2d", Said::Speech},
        // By its name, not as the silence of a pause in a sentence.
        {"a punctuation mark", U"?", Said::Speech},
        {"another punctuation mark", U"(", Said::Speech},
        // Not the word for it.
        {"a blank", U" ", Said::Silence},
        {"the lead-in's empty text", U"", Said::Nothing},
        {"a text that starts with code 0", std::u32string(U"\0e", 2), Said::Nothing},
    };
    CapturingPlayer player;
    EngineSpeech speech(player);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.blocks.clear();
        speech.SpeakText(c.text);
        if (c.said == Said::Nothing) {
            EXPECT_TRUE(player.blocks.empty());
            continue;
        }
        ASSERT_EQ(player.blocks.size(), 1u);
        const CapturingPlayer::Block& block = player.blocks[0];
        EXPECT_EQ(block.bitsPerSample, 16);
        ASSERT_GE(block.sampleRate, 8000);
        const std::vector<std::int16_t> samples = Samples(block);
        const double ms = 1000.0 * static_cast<double>(samples.size()) / block.sampleRate;
        if (c.said == Said::Speech) {
            EXPECT_GT(ms, 100);
            EXPECT_LT(ms, 2000);
            EXPECT_GT(Rms(samples), 500);
        } else {
            EXPECT_LT(ms, 100);
            EXPECT_LE(Peak(samples), 16);
        }
    }
}

TEST(EngineSpeech, OneEngineServesEveryCharacterOfEverySpeech) {
    // Two speeches share the engine started by the first; the program exits without the engine
    // hanging in its shutdown (which it does when it has been started twice).
    CapturingPlayer first, second;
    EngineSpeech a(first), b(second);
    for (int i = 0; i < 4; ++i) {
        a.SpeakText(U"e");
        b.SpeakText(U"e");
    }
    ASSERT_EQ(first.blocks.size(), 4u);
    ASSERT_EQ(second.blocks.size(), 4u);
    const double size = static_cast<double>(first.blocks[0].bytes.size());
    for (const auto* player : {&first, &second}) {
        for (const auto& block : player->blocks) {
            EXPECT_EQ(block.sampleRate, first.blocks[0].sampleRate);
            EXPECT_NEAR(static_cast<double>(block.bytes.size()), size, size * 0.05);
            EXPECT_GT(Rms(Samples(block)), 500);
        }
    }
}

// The keying engine with both speech options checked, speaking through the real engine into the
// audio output that sounds its elements, on a recording device in virtual time.
class SpeechOnTheTimeLine : public ::testing::Test {
  protected:
    AudioOutputOptions Options() {
        AudioOutputOptions o;
        o.backends = {device.Factory()};
        o.time = &time;
        return o;
    }

    VirtualTime time;
    RecordingDevice device{time};
    AudioOutput audio{Options()};
    EngineSpeech speech{audio};
    EngineRig rig{audio, time, &speech};
};

// Where `part` occurs sample for sample in `frames`.
std::vector<std::int64_t> Occurrences(const std::vector<std::int16_t>& frames,
                                      const std::vector<std::int16_t>& part) {
    std::vector<std::int64_t> found;
    if (part.empty()) return found;
    for (std::size_t i = 0; i + part.size() <= frames.size(); ++i) {
        if (std::equal(part.begin(), part.end(), frames.begin() + static_cast<long>(i))) {
            found.push_back(static_cast<std::int64_t>(i));
            i += part.size() - 1;
        }
    }
    return found;
}

TEST_F(SpeechOnTheTimeLine, EachCharacterIsSpokenKeyedAndSpokenAgain) {
    const std::int64_t perMs = 48;  // frames of the stream
    struct Case {
        const char* name;
        bool soundCard;
        std::int64_t charGapMs;
    };
    for (const Case& c : {Case{"sound card", true, 250}, Case{"speaker", false, 300}}) {
        SCOPED_TRACE(c.name);
        rig.panel.soundCard = c.soundCard;
        auto played = [&](const std::u32string& text, bool speak) {
            rig.panel.checks[KeyingPanel::Option::CheckBox4] = speak;
            rig.panel.checks[KeyingPanel::Option::CheckBox5] = speak;
            const std::size_t before = device.Streams().size();
            rig.Play(text);
            audio.Release();
            EXPECT_TRUE(rig.errors.empty());
            const auto streams = device.Streams();
            // Speech and tones go out through one stream.
            EXPECT_EQ(streams.size(), before + 1);
            return streams.back().frames;
        };
        // The dot as the device hears it, without speech.
        const std::vector<std::int16_t> alone = played(U"e", false);
        const std::vector<FoundTone> tone = FindTones(alone, 48000, 100, 48);
        ASSERT_EQ(tone.size(), 1u);
        const std::vector<std::int16_t> dot(alone.begin() + static_cast<long>(tone[0].start),
                                            alone.begin() + static_cast<long>(tone[0].end));

        // With speech the same dots sound, sample for sample; all else that sounds is speech.
        std::vector<std::int16_t> frames = played(U"ee", true);
        const std::vector<std::int64_t> dots = Occurrences(frames, dot);
        ASSERT_EQ(dots.size(), 2u);
        for (std::int64_t at : dots) {
            std::fill_n(frames.begin() + static_cast<long>(at), dot.size(), std::int16_t{0});
        }
        const std::vector<FoundTone> spoken = FindTones(frames, 48000, 100, 48);
        const auto dotEnd = [&](std::size_t k) {
            return dots[k] + static_cast<std::int64_t>(dot.size());
        };
        auto speechIn = [&](std::int64_t from, std::int64_t to) {
            std::int64_t sum = 0;
            for (const FoundTone& t : spoken) {
                if (t.start >= from && t.end <= to) sum += t.Length();
            }
            return static_cast<double>(sum);
        };
        const double before = speechIn(0, dots[0]);
        const double between = speechIn(dotEnd(0), dots[1]);
        const double after = speechIn(dotEnd(1), INT64_MAX);
        // Nothing is spoken across a dot; the first e is said once before its dot, the first
        // e's second saying and the second e's first are between the dots, and the last after.
        EXPECT_DOUBLE_EQ(before + between + after, speechIn(0, INT64_MAX));
        EXPECT_GT(before, 0.1 * 48000);
        EXPECT_NEAR(between, 2 * before, 0.2 * before);
        EXPECT_NEAR(after, before, 0.1 * before);

        for (std::size_t k = 0; k < dots.size(); ++k) {
            const FoundTone* last = nullptr;  // the speech just before the dot
            const FoundTone* next = nullptr;  // the speech just after it
            for (const FoundTone& t : spoken) {
                if (t.end <= dots[k]) last = &t;
                if (t.start >= dotEnd(k) && next == nullptr) next = &t;
            }
            ASSERT_NE(last, nullptr);
            ASSERT_NE(next, nullptr);
            // The character gap follows what was said before the dot (and the engine's own
            // silence at the end of the saying); what is said after it follows the dot at once.
            EXPECT_GE(dots[k] - last->end, (c.charGapMs - 1) * perMs);
            EXPECT_LT(dots[k] - last->end, (c.charGapMs + 40) * perMs);
            EXPECT_LT(next->start - dotEnd(k), 60 * perMs);
        }
    }
}

}  // namespace
}  // namespace keylark
