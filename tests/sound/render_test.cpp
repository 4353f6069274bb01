// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The renderer: the window's engine keyed into frames on a time line that never waits.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "keying/keying_timings.h"
#include "keying/keylark_error.h"
#include "keying/whole_number.h"
#include "sound/audio_file.h"
#include "sound/audio_output.h"
#include "sound/render_file.h"
#include "sound/render_keyer.h"
#include "sound/render_output.h"
#include "sound/speech.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using Field = KeyingPanel::Field;
using Frames = std::vector<std::int16_t>;

// Keeps in memory what a render writes, and can play a sink that runs full. The limit is tested
// before the insert, so a refused block leaves frames and writes as they were. A block that ends
// exactly at failAfter is still taken.
class CapturingSink : public FrameSink {
  public:
    void Write(std::span<const std::int16_t> f) override {
        if (failAfter >= 0 && static_cast<std::int64_t>(frames.size() + f.size()) > failAfter) {
            throw KeylarkError("the sink is full");
        }
        frames.insert(frames.end(), f.begin(), f.end());
        ++writes;
    }
    Frames frames;
    std::int64_t writes = 0;
    // Any negative value means no limit.
    std::int64_t failAfter = -1;
};

struct Rendered {
    Frames frames;
    RenderResult result;
};

// Errors from RenderKeying pass through to the caller, which the test of refused settings relies
// on. The frames are moved out of the sink only once the run has returned.
Rendered Render(const RenderSettings& settings, const RenderWatch& watch = {}) {
    CapturingSink sink;
    RenderOutput output(sink);
    Rendered r;
    r.result = RenderKeying(settings, output, watch);
    r.frames = std::move(sink.frames);
    return r;
}

RenderSettings Settings(const std::u32string& text) {
    RenderSettings s = RenderSettings{};
    s.text = text;
    return s;
}

// What the window feeds its device for the same settings: the engine wired as the window wires
// it, through the audio output onto a recording device, in virtual time.
Frames WindowStream(const RenderSettings& s) {
    VirtualTime time;
    RecordingDevice device{time};
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.time = &time;
    AudioOutput audio{o};
    testing::EngineRig rig{audio, time};
    rig.panel.fields[Field::Edit1] = s.frequency;
    rig.panel.fields[Field::Edit2] = s.speed;
    rig.panel.fields[Field::Edit3] = s.spacing;
    rig.panel.soundCard = !s.speaker;
    rig.window.edit8 = s.sampleRate;
    rig.volume.Amplitude = s.amplitude;
    rig.Play(s.text);
    audio.Release();
    EXPECT_TRUE(rig.errors.empty());
    return device.AllFrames();
}

// The silence that ends every file [frames at 48 kHz]: a word space by the keying timings of
// the settings, at least kShortestClosingMs.
std::int64_t ClosingFrames(const RenderSettings& s) {
    KeyingTimings t;
    ComputeKeyingTimings(!s.speaker, s.speaker, StrToInt(s.speed), StrToInt(s.spacing), t);
    return std::int64_t{std::max(t.WordGapMs, kShortestClosingMs)} * 48;
}

// Gives the index of the first nonzero sample, or f.size() when the frames are empty or all
// silence. Callers must rule out that second result before they index with it.
std::size_t FirstSound(const Frames& f) {
    return static_cast<std::size_t>(
        std::find_if(f.begin(), f.end(), [](std::int16_t v) { return v != 0; }) - f.begin());
}

TEST(Render, FramesAreWhatTheWindowFeedsItsDevice) {
    struct Case {
        const char* name;
        RenderSettings settings;
    };
    const Case cases[] = {
        {"start settings", {.text = U"Paris cq"}},
        {"Farnsworth, loud",
         {.text = U"73 de k",
          .frequency = "600",
          .speed = "20",
          .spacing = "5",
          .sampleRate = "8000",
          .amplitude = 127}},
        {"odd rate",
         {.text = U"e paris 73",
          .frequency = "1000",
          .speed = "13",
          .spacing = "13",
          .sampleRate = "11025",
          .amplitude = 60}},
        {"speaker",
         {.text = U"qrz?", .frequency = "800", .speed = "15", .spacing = "15", .speaker = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderSettings& s = c.settings;
        const Rendered r = Render(s);
        const Frames window = WindowStream(s);
        ASSERT_FALSE(r.result.stop);
        EXPECT_EQ(r.result.frames, static_cast<std::int64_t>(r.frames.size()));
        // The window's stream starts with its lead of silence, the file with the lead-in.
        const std::size_t inFile = FirstSound(r.frames);
        const std::size_t inWindow = FirstSound(window);
        ASSERT_LT(inFile, r.frames.size());
        ASSERT_LT(inWindow, window.size());
        // The file ends with its closing silence, which the window does not add.
        const auto space = static_cast<std::size_t>(ClosingFrames(s));
        ASSERT_GT(r.frames.size(), inFile + space);
        EXPECT_TRUE(std::all_of(r.frames.end() - static_cast<long>(space), r.frames.end(),
                                [](std::int16_t v) { return v == 0; }));
        const std::size_t n = r.frames.size() - inFile - space;
        ASSERT_GE(window.size() - inWindow, n);
        EXPECT_TRUE(std::equal(r.frames.begin() + static_cast<long>(inFile),
                               r.frames.end() - static_cast<long>(space),
                               window.begin() + static_cast<long>(inWindow)));
        // After what the file holds the window plays nothing more.
        EXPECT_TRUE(std::all_of(window.begin() + static_cast<long>(inWindow + n), window.end(),
                                [](std::int16_t v) { return v == 0; }));
    }
}

TEST(Render, TonesStartWhereTheEngineModelPutsThem) {
    struct Case {
        const char *speed, *spacing;
        bool speaker;
        std::int32_t rate;  // the file's [Hz]
    };
    const std::u32string text = U"cq de paris";
    for (const Case& c : {Case{"12", "12", false, 48000}, Case{"20", "5", false, 48000},
                          Case{"18", "18", true, 48000}, Case{"20", "5", false, 11025},
                          Case{"13", "13", false, 22050}}) {
        SCOPED_TRACE(std::string(c.speed) + "/" + c.spacing + (c.speaker ? " speaker" : "") +
                     " at " + std::to_string(c.rate));
        RenderSettings s = Settings(text);
        s.speed = c.speed;
        s.spacing = c.spacing;
        s.speaker = c.speaker;
        s.amplitude = 127;
        CapturingSink sink;
        RenderOutput output(sink, c.rate);
        RenderKeying(s, output);
        const auto model = testing::ModelElements(text, c.speed, c.spacing, !c.speaker);
        // A millisecond of the model at the file's rate; at 48 kHz a whole number of frames, at
        // another rate the nearest frame.
        const auto at = [&c](double ms) { return ms * c.rate / 1000; };
        // Digital silence between the tones: a tone is its run of nonzero samples, joined across
        // the zero crossings that round to 0. Resampled to another rate, its edges ring a frame
        // or two beside the nearest frame.
        const auto tones = testing::FindTones(sink.frames, c.rate, 0.5, 8);
        const double slack = c.rate == 48000 ? 1 : 2;
        ASSERT_EQ(tones.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            SCOPED_TRACE(i);
            // The tone's first sample is its phase 0: silence, or the next frame's rise.
            const double start = at(static_cast<double>(model[i].startMs));
            EXPECT_GE(static_cast<double>(tones[i].start), std::floor(start) - slack + 1);
            EXPECT_LE(static_cast<double>(tones[i].start), std::ceil(start) + slack);
            EXPECT_NEAR(static_cast<double>(tones[i].end),
                        at(static_cast<double>(model[i].startMs + model[i].lengthMs)), at(1));
        }
        // The audio ends one word space after the last tone's last millisecond: 800 ms at a
        // spacing of 5 wpm, the shortest closing of 500 ms at 12 (333 ms) and 18 (266 ms).
        EXPECT_EQ(static_cast<double>(sink.frames.size()),
                  std::round(at(static_cast<double>(model.back().startMs + model.back().lengthMs) +
                                static_cast<double>(ClosingFrames(s)) / 48)));
    }
}

TEST(Render, StopsOnceWhereTheWindowWouldGoBackOrSkipsThere) {
    struct Case {
        const char* name;
        std::u32string text;
        bool skip;
        std::int32_t stopAt;  // 0: none
        std::u32string stopChar;
        std::u32string keyedAs;  // the text whose render the file equals
    };
    const Case cases[] = {
        {"not in the table", U"ab&cd", false, 3, U"&", U"ab"},
        {"line break", U"ab\ncd", false, 3, U"\r", U"ab"},
        {"capital is keyed", U"aB", false, 0, U"", U"ab"},
        {"wide character", U"a中b", false, 2, U"中", U"a"},
        {"skipped", U"ab&cd", true, 0, U"", U"abcd"},
        {"line break becomes a blank", U"ab\r\ncd\nef", true, 0, U"", U"ab cd ef"},
        {"wide character skipped", U"a中b", true, 0, U"", U"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = Settings(c.text);
        s.skipUnknown = c.skip;
        const Rendered r = Render(s);
        if (c.stopAt == 0) {
            EXPECT_FALSE(r.result.stop);
            EXPECT_EQ(r.frames, Render(Settings(c.keyedAs)).frames);
            continue;
        }
        ASSERT_TRUE(r.result.stop);
        EXPECT_EQ(r.result.stop->position, c.stopAt);
        EXPECT_EQ(r.result.stop->character, c.stopChar);
        // The characters before it, then the step at it: the lead-in's silence of the
        // character gap (250 ms at 12 wpm) before the window would start again.
        Frames before = Render(Settings(c.keyedAs)).frames;
        before.resize(before.size() + 250 * 48, 0);
        EXPECT_EQ(r.frames, before);
    }
    EXPECT_EQ(RenderStopMessage({3, U"&"}).Compose().rfind("第 3 个字符 “&” 不在码表中", 0), 0u);
    EXPECT_EQ(RenderStopMessage({7, U"\r"}).Compose().rfind("第 7 个字符 换行 不在码表中", 0), 0u);
}

// A text is read in pieces and let go of behind the keying, so that a book costs the memory of a
// page: keyed through a memo that holds a few positions, with pieces that end anywhere (inside a
// CR LF too), the audio and the stops are those of the memo that holds the whole text.
TEST(Render, ATextReadInPiecesIsKeyedAsTheWholeText) {
    class Pieces final : public RenderText {
      public:
        Pieces(std::u32string text, std::size_t size) : text_(std::move(text)), size_(size) {}
        std::u32string Read() override {
            const std::u32string piece = text_.substr(std::min(at_, text_.size()), size_);
            at_ += piece.size();
            size_ = size_ % 5 + 1;  // 1..5 characters, then on
            return piece;
        }

      private:
        std::u32string text_;
        std::size_t size_, at_ = 0;
    };
    struct Case {
        const char* name;
        std::u32string text;
        bool skip;
        std::int64_t stopAt;  // 0: none
    };
    const Case cases[] = {
        {"plain", U"Paris cq de k 73 ? paris", false, 0},
        {"a line break far in", U"paris de k paris\r\nk", false, 17},
        {"a wide character far in", U"paris de k 中 k", false, 12},
        {"skipped, CR LF in pieces", U"pa\r\nris\r\nde&\nk\r\n\r\nk中e", true, 0},
    };
    for (const Case& c : cases) {
        for (std::int32_t held : {3, 4, 7}) {
            for (std::size_t first : {1, 2, 3}) {
                SCOPED_TRACE(std::string(c.name) + ", held " + std::to_string(held) +
                             ", first piece " + std::to_string(first));
                RenderSettings s = Settings(c.text);
                s.speed = s.spacing = "40";
                s.skipUnknown = c.skip;
                const Rendered whole = Render(s);
                CapturingSink sink;
                RenderOutput output(sink);
                Pieces pieces(c.text, first);
                RenderWatch watch;
                watch.heldPositions = held;
                std::int64_t last = 0;
                watch.progress = [&](std::int64_t position, std::int64_t length, std::int64_t) {
                    EXPECT_EQ(length, -1);
                    EXPECT_GE(position, last);  // never back, though the memo lets go
                    last = position;
                };
                const RenderResult r = RenderKeying(s, pieces, output, watch);
                EXPECT_EQ(sink.frames, whole.frames);
                // What it held: about `held` positions, and a piece of up to 5 characters.
                EXPECT_LE(r.mostHeld, held + 10);
                EXPECT_GE(whole.result.mostHeld, Length8(KeyableText(c.text)) - 1);
                ASSERT_EQ(r.stop.has_value(), c.stopAt != 0);
                ASSERT_EQ(whole.result.stop.has_value(), c.stopAt != 0);
                if (c.stopAt != 0) {
                    EXPECT_EQ(r.stop->position, c.stopAt);
                    EXPECT_EQ(whole.result.stop->position, c.stopAt);
                    EXPECT_EQ(r.stop->character, whole.result.stop->character);
                }
            }
        }
    }
}

TEST(Render, RefusesWhatTheWindowRefusesWithItsMessage) {
    struct Case {
        RenderSettings settings;
        const char* message;  // empty: accepted
    };
    // Some cases sit right at a limit: 1800 is accepted where 1801 is refused, and -1 and 128 lie
    // just outside the amplitude's range.
    const Case cases[] = {
        {{.text = U"e"}, ""},
        {{.text = U"e", .frequency = "x"}, "'x' 不是有效的整数值"},
        {{.text = U"e", .speed = ""}, "'' 不是有效的整数值"},
        {{.text = U"e", .spacing = "1 "}, "'1 ' 不是有效的整数值"},
        {{.text = U"e", .sampleRate = "$"}, "'$' 不是有效的整数值"},
        {{.text = U"e", .speed = "0"}, "Division by zero"},
        {{.text = U"e", .spacing = "0"}, "Division by zero"},
        // The speaker does not use the spacing, nor the sample rate.
        {{.text = U"e", .spacing = "0", .speaker = true}, ""},
        {{.text = U"e", .frequency = "1801", .speaker = true}, ""},
        {{.text = U"e", .speed = "-5"}, "速度不能为负数"},
        {{.text = U"e", .frequency = "1801"}, "Sample rate 3000  too Low"},
        {{.text = U"e", .frequency = "1800"}, ""},
        {{.text = U"e", .amplitude = 128}, "音量须在 0 到 127 之间"},
        {{.text = U"e", .amplitude = -1}, "音量须在 0 到 127 之间"},
    };
    for (const Case& c : cases) {
        const RenderSettings& s = c.settings;
        SCOPED_TRACE(s.frequency + " " + s.speed + " " + s.spacing + " " + s.sampleRate + " " +
                     std::to_string(s.amplitude) + (s.speaker ? " speaker" : ""));
        if (*c.message == 0) {
            // Accepted settings must pass both the check alone and a whole render; the refused
            // ones below are tried through Render only.
            EXPECT_NO_THROW(CheckRenderSettings(s));
            EXPECT_NO_THROW(Render(s));
            continue;
        }
        try {
            Render(s);
            // Reached only if Render returned. ADD_FAILURE records the failure without throwing a
            // KeylarkError, so the handler below does not mistake it for a refusal.
            ADD_FAILURE() << "accepted";
        } catch (const KeylarkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Render, KeyableTextDropsWhatTheKeyerWouldGoBackAt) {
    EXPECT_EQ(KeyableText(U"Ab&C<d>"), U"abcd");
    // The pair "\r\n" counts as one break, so a and b end up one blank apart.
    EXPECT_EQ(KeyableText(U"a\r\nb\rc\nd"), U"a b c d");
    // ß is dropped but the blank before it stays, hence the blank at the end.
    EXPECT_EQ(KeyableText(U"ÅÆØ é ß"), U"åæø é ");
    // The length is spelled out because a string built from the bare literal would end at the null
    // character.
    EXPECT_EQ(KeyableText(std::u32string(U"a\0b", 3)), U"ab");
}

TEST(Render, MemoryAndWritesDoNotGrowWithTheAudio) {
    // A long text streams in blocks no longer than a tone or a block of silence.
    CapturingSink sink;
    RenderOutput output(sink);
    std::u32string text;
    for (int i = 0; i < 200; ++i) text += U"paris ";
    RenderKeying(Settings(text), output);
    EXPECT_GT(sink.writes, 2000);
    // Total frames over writes is the mean block length; 4800 frames are 100 ms.
    EXPECT_LE(static_cast<std::int64_t>(sink.frames.size()) / sink.writes, 4800);
}

TEST(Render, CancelAndFailureLeaveNoFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keylark-render-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::u32string text;
    for (int i = 0; i < 50; ++i) text += U"paris ";
    const std::string path = (dir / "out.wav").string();

    std::atomic<bool> cancel{false};
    RenderWatch watch;
    watch.cancel = &cancel;
    int steps = 0;
    watch.progress = [&](std::int32_t position, std::int32_t length, std::int64_t) {
        EXPECT_LE(position, length + 1);
        if (++steps == 20) cancel.store(true);
    };
    EXPECT_THROW(RenderToFile(Settings(text), path, watch), RenderCancelled);
    EXPECT_EQ(steps, 20);
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // A file that is there stays as it was.
    { std::ofstream(path) << "before"; }
    EXPECT_THROW(RenderToFile(Settings(text), path, watch), RenderCancelled);
    std::string kept;
    std::getline(std::ifstream(path), kept);
    EXPECT_EQ(kept, "before");
    std::filesystem::remove(path);

    RenderSettings bad = Settings(text);
    bad.speed = "0";
    EXPECT_THROW(RenderToFile(bad, path), KeylarkError);
    EXPECT_THROW(RenderToFile(Settings(text), (dir / "out.mp3").string()), KeylarkError);
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    RenderSettings e = Settings(U"e");
    e.fileRate = 48000;
    const RenderResult done = RenderToFile(e, path);
    // The lead-in and its countdown, e, the closing silence.
    EXPECT_EQ(done.frames, (250 + 125 + 250 + 83 + 500) * 48);
    EXPECT_GE(std::filesystem::file_size(path), 44 + 2 * static_cast<std::uintmax_t>(done.frames));
    std::filesystem::remove_all(dir);
}

// A WAV file past 4 GiB (12.4 h at 48 kHz) cannot hold its sizes in a RIFF header: it is RF64,
// and a file below stays plain RIFF/WAVE. The long one is silence written as holes, so that the
// test takes no disk.
TEST(Render, AWavPast4GiBIsRf64) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keylark-rf64-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto header = [](const std::filesystem::path& path) {
        std::string bytes(64, '\0');
        std::ifstream(path, std::ios::binary).read(bytes.data(), 64);
        return bytes;
    };
    auto u64At = [](const std::string& b, std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    const std::vector<std::int16_t> silence(1 << 20, 0);
    struct Case {
        const char* name;
        std::int64_t frames;
        bool rf64;
    };
    for (const Case& c : {Case{"short.wav", 48000, false},
                          Case{"long.wav", (std::int64_t{1} << 31) + 48000, true}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / c.name;
        AudioFile file(path.string(), AudioFileFormat::Wav, 48000, {.silenceAsHoles = true});
        for (std::int64_t left = c.frames; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, silence.size()));
            file.Write(std::span(silence.data(), n));
            left -= static_cast<std::int64_t>(n);
        }
        file.Commit();
        const std::string h = header(path);
        const std::uint64_t dataBytes = static_cast<std::uint64_t>(c.frames) * 2;
        EXPECT_GE(std::filesystem::file_size(path), dataBytes);
        if (c.rf64) {
            // RF64, the sizes in its ds64 chunk: RIFF size, data size, sample count.
            EXPECT_EQ(h.substr(0, 4), "RF64");
            EXPECT_EQ(h.substr(12, 4), "ds64");
            EXPECT_EQ(u64At(h, 28), dataBytes);
        } else {
            EXPECT_EQ(h.substr(0, 4), "RIFF");
        }
        // An independent reader (sox, scripts/install-deps.sh) finds every frame (of the short
        // one: sox reads through the whole of a long one to count them).
        if (c.rf64) {
            std::filesystem::remove(path);
            continue;
        }
        const std::string soxi = "soxi -s '" + path.string() + "' 2>&1";
        FILE* p = ::popen(soxi.c_str(), "r");
        ASSERT_TRUE(p);
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, p) != nullptr;
        ::pclose(p);
        EXPECT_TRUE(read);
        EXPECT_EQ(std::string(line), std::to_string(c.frames) + "\n");
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
}

TEST(Render, SpeechTakesTurnsWithTheWindowsOnAnotherThread) {
    // The render speaks on a thread of its own while this thread (the window) speaks too.
    RenderSettings spoken = Settings(U"ab c");
    spoken.speakBefore = spoken.speakAfter = true;
    Rendered r;
    // The thread writes r by reference, so r must not be read before the join.
    std::thread render([&] { r = Render(spoken); });
    testing::CapturingPlayer windowPlayer;
    EngineSpeech window(windowPlayer);
    for (char32_t c : std::u32string(U"keylark")) window.SpeakText(std::u32string(1, c));
    render.join();
    // One block for each of the seven letters, whatever the other thread says meanwhile.
    EXPECT_EQ(windowPlayer.blocks.size(), 7u);
    // Each character said before and after its tones: far longer than the tones alone.
    const std::size_t plain = Render(Settings(U"ab c")).frames.size();
    // Three characters said twice make 6 utterances, each taken as at least 100 ms, or 4800
    // frames.
    EXPECT_GT(r.frames.size(), plain + 6 * 48 * 100);
    const auto tones = testing::FindTones(r.frames, 48000, 0.5, 48);
    EXPECT_GE(tones.size(), 6u);  // 3 characters, each said twice, and their tones between
}

TEST(Render, ASinkThatFailsEndsTheRunWithItsMessage) {
    CapturingSink sink;
    // One second of audio, well short of what the three words need, so the limit is met in
    // mid-run.
    sink.failAfter = 48000;
    RenderOutput output(sink);
    try {
        RenderKeying(Settings(U"paris paris paris"), output);
        ADD_FAILURE() << "went on";
    } catch (const KeylarkError& e) {
        EXPECT_STREQ(e.what(), "the sink is full");
    }
}

}  // namespace
}  // namespace keylark
