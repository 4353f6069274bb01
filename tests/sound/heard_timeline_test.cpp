// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Input on the ear's time line, on the program's own sound output: the window's keyer runs
// 150 ms ahead of what is heard, and every input acts as if it had come between the last step
// heard and the first one not yet heard. A step is heard from where its time on the time line
// begins: its character gap (or its speech). Each case is compared with the same input given
// between those two steps on the engine without a lead (the harness of the engine's own tests,
// where input is handled between steps): the sound heard, the displays shown and the state at
// the end must be the same, and a step computed ahead and withdrawn must leave no trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/window_rig.h"

namespace keylark {
namespace {

using testing::HeardSound;
using testing::VirtualKeyer;
using testing::WindowRig;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;
using Lines = std::vector<std::string>;

enum class Input { Pause, Stop, Clear, Run, Speaker, Close, Received };
enum class Speech { None, Before, After, Both };

std::string Name(Input input) {
    switch (input) {
        case Input::Pause:
            return "pause";
        case Input::Stop:
            return "stop";
        case Input::Clear:
            return "clear";
        case Input::Run:
            return "run";
        case Input::Speaker:
            return "speaker";
        case Input::Close:
            return "close";
        case Input::Received:
            return "received";
    }
    return "?";
}

bool SpeaksBefore(Speech s) {
    return s == Speech::Before || s == Speech::Both;
}
bool SpeaksAfter(Speech s) {
    return s == Speech::After || s == Speech::Both;
}
int PerStep(Speech s) {
    return 1 + SpeaksBefore(s) + SpeaksAfter(s);
}

// The settings of both keyers: the sound card, `wpm` for speed and spacing.
template <typename Panel>
void Set(Panel& panel, Speech speech, int wpm) {
    panel.fields[Field::Edit2] = std::to_string(wpm);
    panel.fields[Field::Edit3] = std::to_string(wpm);
    panel.checks[Option::CheckBox4] = SpeaksBefore(speech);
    panel.checks[Option::CheckBox5] = SpeaksAfter(speech);
}

const std::u32string kText = U"eeeeee";

void Prepare(WindowRig& w, Speech speech, int wpm) {
    Set(w.panel, speech, wpm);
    w.Type(kText);
    w.Run(0);
}

void Prepare(VirtualKeyer& k, Speech speech, int wpm) {
    k.speech.speakMs = testing::ToneSpeech::kMs;
    Set(k.panel, speech, wpm);
    k.Type(kText);
    k.At(0, "run", [&k] { k.sequencer.Button1Click(); });
}

void Give(WindowRig& w, Input input, std::int64_t atUs) {
    switch (input) {
        case Input::Pause:
            return w.Handle(atUs, &PlaybackSequencer::Button4Click);
        case Input::Stop:
            return w.Handle(atUs, &PlaybackSequencer::Button9Click);
        case Input::Clear:
            return w.Handle(atUs, &PlaybackSequencer::Button6Click);
        case Input::Run:
            return w.Run(atUs);
        case Input::Speaker:
            return w.At(atUs, [&w] { w.steps.RunHandler([&w] { w.panel.soundCard = false; }); });
        case Input::Close:
            return w.Close(atUs);
        case Input::Received:
            return w.HandOver(atUs, U"tttt");
    }
}

void Give(VirtualKeyer& k, Input input, std::int64_t atMs) {
    switch (input) {
        case Input::Pause:
            return k.At(atMs, "pause", [&k] { k.sequencer.Button4Click(); });
        case Input::Stop:
            return k.At(atMs, "stop", [&k] { k.sequencer.Button9Click(); });
        case Input::Clear:
            return k.At(atMs, "clear", [&k] { k.sequencer.Button6Click(); });
        case Input::Run:
            return k.At(atMs, "run", [&k] { k.sequencer.Button1Click(); });
        case Input::Speaker:
            return k.At(atMs, "speaker", [&k] { k.panel.soundCard = false; });
        case Input::Close:
            return k.At(atMs, "close", [&k] {
                k.sequencer.FormClose();
                k.steps.Shutdown();
            });
        case Input::Received:
            return k.HandOverAt(atMs, "received", [&k] { k.memo.SetText(U"tttt"); });
    }
}

bool Display(const std::string& what) {
    for (const char* kind : {"Panel1 ", "Panel2", "Edit5 ", "Edit6 ", "fields ", "run "}) {
        if (what.rfind(kind, 0) == 0) return true;
    }
    return false;
}

Lines Kinds(const std::vector<HeardSound>& heard) {
    Lines out;
    for (const HeardSound& h : heard) out.push_back(h.kind);
    return out;
}

// What the engine without a lead keyed: a sound placed at ms t is heard at ms t.
struct ModelSound {
    std::int64_t ms;
    std::int64_t lengthMs;
    std::string kind;
};
std::vector<ModelSound> ModelSounds(const VirtualKeyer& k) {
    std::vector<ModelSound> out;
    for (const auto& e : k.timeline.Entries()) {
        const std::string kind = e.what.substr(0, e.what.find(' '));
        if (kind == "dot" || kind == "dash") {
            out.push_back({e.ms, std::stoll(e.what.substr(kind.size() + 1)), kind});
        } else if (kind == "speak" && e.what != "speak ''") {
            out.push_back({e.ms, testing::ToneSpeech::kMs, "speak"});
        }
    }
    return out;
}
Lines Kinds(const std::vector<ModelSound>& sounds) {
    Lines out;
    for (const ModelSound& s : sounds) out.push_back(s.kind);
    return out;
}

Lines Displays(const std::vector<testing::TimedPanel::Written>& written) {
    Lines out;
    for (const auto& w : written) {
        if (Display(w.what)) out.push_back(w.what);
    }
    return out;
}
Lines Displays(const VirtualKeyer& k) {
    Lines out;
    for (const auto& e : k.timeline.Entries()) {
        if (Display(e.what)) out.push_back(e.what);
    }
    return out;
}

template <typename Keyer>
std::string EndState(const Keyer& k) {
    const auto& s = k.sequencer;
    const auto& p = k.panel;
    return "running " + std::to_string(s.Running) + " position " + std::to_string(s.Position) +
           " length " + std::to_string(s.TextLength) + " text " + ToUtf8(k.memo.Text()) + " | " +
           p.edit5 + " | " + p.edit6 + " | " + ToUtf8(p.panel2Caption) + " | " +
           testing::ColourName(p.panel1) + " " + testing::ColourName(p.panel2) + " fields " +
           std::to_string(p.fieldsEnabled) + " run " + std::to_string(p.runEnabled) + " font " +
           testing::ColourName(k.memo.FontColour()) + " timers " +
           std::to_string(k.timer1.Enabled()) + std::to_string(k.timer2.Enabled()) +
           std::to_string(k.timer3.Enabled()) + std::to_string(k.timer4.Enabled());
}

// The sound server is handed a chunk (10 ms) once it holds less than its buffer (40 ms), and a
// short sound whole with the chunk it begins in: a sound handed over can no longer be taken
// back. A step that begins with speech is kept from 30 ms before it is heard; from 40 ms before,
// it is still withdrawn; between the two it depends on where the chunks fall.
constexpr std::int64_t kSureHandedOverUs = 29'000;
constexpr std::int64_t kNotYetHandedOverUs = 41'000;

// When each character's step begins to be heard and where its sound ends, in the window with no
// input [µs from the run click].
struct Steps {
    bool speechFirst = false;
    std::vector<std::int64_t> starts;  // the character gap, or the speech before the tones
    std::vector<std::int64_t> firstSounds;
    std::vector<std::int64_t> ends;
    std::vector<std::int64_t> onsets;  // of every sound
    // How many characters are heard whole when input lands at `atUs`: those whose step has
    // begun to be heard, or whose first sound has been handed to the server; -1 when that is not
    // sure.
    int HeardAt(std::int64_t atUs) const {
        int n = 0;
        for (std::int64_t s : starts) {
            if (s <= atUs) {
                ++n;
            } else if (speechFirst && s - kSureHandedOverUs <= atUs) {
                ++n;
            } else if (speechFirst && s - kNotYetHandedOverUs < atUs) {
                return -1;
            }
        }
        return n;
    }
};

Steps Baseline(Speech speech, int wpm) {
    WindowRig w;
    Prepare(w, speech, wpm);
    w.RunUntil(INT64_MAX);
    const std::vector<HeardSound> heard = w.Heard();
    const auto n = static_cast<std::size_t>(PerStep(speech));
    EXPECT_EQ(heard.size(), kText.size() * n);
    const std::int64_t gapUs = std::int64_t{3000 / wpm} * 1000;
    Steps s;
    s.speechFirst = SpeaksBefore(speech);
    for (std::size_t i = 0; i + n <= heard.size(); i += n) {
        s.firstSounds.push_back(heard[i].us);
        s.starts.push_back(heard[i].us - (SpeaksBefore(speech) ? 0 : gapUs));
        s.ends.push_back(heard[i + n - 1].endUs);
    }
    for (const HeardSound& h : heard) s.onsets.push_back(h.us);
    return s;
}

// The end of step `step`'s sound on the engine without a lead [ms]: input given then is handled
// between that step and the next.
std::int64_t EndOfStepWithoutLead(Speech speech, int step, int wpm) {
    VirtualKeyer k;
    Prepare(k, speech, wpm);
    k.RunUntil(INT64_MAX);
    const std::vector<ModelSound> sounds = ModelSounds(k);
    if (step == 0) return 0;
    const ModelSound& last = sounds.at(static_cast<std::size_t>(step * PerStep(speech) - 1));
    return last.ms + last.lengthMs;
}

struct Case {
    const char* where;
    int step;  // the character's step the offset counts from (1-based)
    enum From { Start, FirstSound, End } from;
    std::int64_t offsetMs;
};

const Case kCases[] = {
    {"140 ms before the third's step: computed, not heard", 3, Case::Start, -140},
    {"75 ms before the third's step", 3, Case::Start, -75},
    {"10 ms into the third's step, before its first sound", 3, Case::Start, 10},
    {"5 ms into the third's first sound", 3, Case::FirstSound, 5},
    {"10 ms after the third's sound", 3, Case::End, 10},
    {"20 ms before the fourth's step: a speech before it handed over, not heard", 4, Case::Start,
     -20},
    {"30 ms into the fourth's step", 4, Case::Start, 30},
};

TEST(HeardTimeline, InputActsBetweenTheLastStepHeardAndTheFirstNotHeard) {
    for (const int wpm : {12, 20, 40})
        for (Speech speech : {Speech::None, Speech::Before, Speech::After, Speech::Both}) {
            const Steps steps = Baseline(speech, wpm);
            ASSERT_EQ(steps.starts.size(), kText.size());
            for (Input input : {Input::Pause, Input::Stop, Input::Clear, Input::Run, Input::Speaker,
                                Input::Close, Input::Received}) {
                for (const Case& c : kCases) {
                    SCOPED_TRACE(Name(input) + ", " + c.where + ", speech " +
                                 std::to_string(static_cast<int>(speech)) + ", " +
                                 std::to_string(wpm) + " wpm");
                    const auto i = static_cast<std::size_t>(c.step - 1);
                    const std::int64_t from = c.from == Case::Start        ? steps.starts[i]
                                              : c.from == Case::FirstSound ? steps.firstSounds[i]
                                                                           : steps.ends[i];
                    const std::int64_t atUs = from + c.offsetMs * 1000;
                    WindowRig w;
                    Prepare(w, speech, wpm);
                    Give(w, input, atUs);
                    w.RunUntil(INT64_MAX);

                    const int heard = steps.HeardAt(atUs);
                    if (heard < 0) continue;  // the chunks decide: no case of its own
                    if (input == Input::Close) {
                        // A close ends the sound being heard with a short fade, and nothing
                        // after it plays: what the sound server holds already (its buffer, 40 ms,
                        // and a chunk) at most.
                        const auto begunBy = [&](std::int64_t us) {
                            return std::count_if(steps.onsets.begin(), steps.onsets.end(),
                                                 [us](std::int64_t o) { return o <= us; });
                        };
                        const auto n = static_cast<std::int64_t>(w.Heard().size());
                        EXPECT_GE(n, begunBy(atUs));
                        EXPECT_LE(n, begunBy(atUs + 50'000));
                        continue;
                    }
                    VirtualKeyer between;
                    Prepare(between, speech, wpm);
                    Give(between, input, EndOfStepWithoutLead(speech, heard, wpm));
                    between.RunUntil(INT64_MAX);

                    EXPECT_EQ(Kinds(w.Heard()), Kinds(ModelSounds(between)));
                    EXPECT_EQ(Displays(w.panel.written), Displays(between));
                    EXPECT_EQ(EndState(w), EndState(between));
                }
            }
        }
}

TEST(HeardTimeline, APauseCountsTheTonesAListenerExpects) {
    // The left column of the table a listener was asked for: 20 wpm, "eeeeee".
    const Steps steps = Baseline(Speech::None, 20);
    struct Row {
        const char* where;
        std::int64_t atUs;
        std::size_t tones;
        std::int64_t cueLateUs = 0;
    };
    const Row rows[] = {{"60 ms before the third's step", steps.starts[2] - 60'000, 2},
                        {"5 ms into the third's character gap", steps.starts[2] + 5'000, 3},
                        {"5 ms into the third's character gap, its displays not yet painted",
                         steps.starts[2] + 5'000, 3, 30'000},
                        {"5 ms into the third e", steps.firstSounds[2] + 5'000, 3},
                        {"10 ms after the third e", steps.ends[2] + 10'000, 3},
                        {"20 ms into the fourth's character gap", steps.starts[3] + 20'000, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        WindowRig w;
        w.cueLateUs = row.cueLateUs;
        Prepare(w, Speech::None, 20);
        w.Handle(row.atUs, &PlaybackSequencer::Button4Click);
        w.RunUntil(INT64_MAX);
        EXPECT_EQ(w.Heard().size(), row.tones);
        EXPECT_EQ(w.sequencer.Position, static_cast<std::int32_t>(row.tones) + 1);
        EXPECT_EQ(w.panel.edit6, "已读数量:   " + std::to_string(row.tones));
    }
}

TEST(HeardTimeline, AWithdrawnStepLeavesNoTraceAndItsRedoKeepsTheRhythm) {
    // A click that changes nothing the ear hears (CheckBox2 hides the character display) before
    // the third e's step is heard: that step is withdrawn and done again, and the sound is the
    // same sample for sample, also when the click comes so late that real time is well past the
    // step's place on the time line.
    const Steps steps = Baseline(Speech::None, 20);
    WindowRig plain;
    Prepare(plain, Speech::None, 20);
    plain.RunUntil(INT64_MAX);
    for (const std::int64_t beforeUs : {100'000, 20'000}) {
        SCOPED_TRACE(std::to_string(beforeUs / 1000) + " ms before the third's step");
        WindowRig w;
        Prepare(w, Speech::None, 20);
        w.Handle(steps.starts[2] - beforeUs, &PlaybackSequencer::CheckBox2Click);
        w.RunUntil(INT64_MAX);
        EXPECT_EQ(w.window.tones, plain.window.tones + 1) << "the third e keyed twice";
        EXPECT_TRUE(w.device.AllFrames() == plain.device.AllFrames());
        // Each count shown once, in order, when its step begins to be heard.
        std::vector<std::int64_t> shownUs;
        Lines counts;
        for (const auto& written : w.panel.written) {
            if (written.what.rfind("Edit6 '已读数量", 0) != 0) continue;
            counts.push_back(written.what);
            shownUs.push_back(written.us);
        }
        EXPECT_EQ(counts,
                  (Lines{"Edit6 '已读数量:   0'", "Edit6 '已读数量:   1'", "Edit6 '已读数量:   2'",
                         "Edit6 '已读数量:   3'", "Edit6 '已读数量:   4'", "Edit6 '已读数量:   5'",
                         "Edit6 '已读数量:   6'"}));
        ASSERT_EQ(shownUs.size(), steps.starts.size() + 1);
        // (A tone's first sample is its mid level: it is read a frame late.)
        for (std::size_t i = 0; i < steps.starts.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(shownUs[i + 1]), static_cast<double>(steps.starts[i]),
                        25.0)
                << "count " << i + 1;
        }
    }
}

TEST(HeardTimeline, AnInputAfterTheDisplayResetWasShownLeavesItShown) {
    // The display reset after the end is a step of its own without a sound: once its displays
    // have been shown, input does not take it back.
    WindowRig plain;
    Prepare(plain, Speech::None, 20);
    plain.RunUntil(INT64_MAX);
    const std::int64_t resetUs = plain.panel.written.back().us;
    WindowRig w;
    Prepare(w, Speech::None, 20);
    w.At(resetUs + 5'000, [&w] {
        w.panel.checks[Option::CheckBox2] = true;
        w.steps.RunHandler([&w] { w.sequencer.CheckBox2Click(); });
    });
    w.RunUntil(INT64_MAX);
    Lines expected = Displays(plain.panel.written);
    expected.push_back("Panel2Colour gray");
    EXPECT_EQ(Displays(w.panel.written), expected);
    EXPECT_EQ(w.panel.panel2Caption, U" ");
    EXPECT_EQ(testing::ColourName(w.panel.panel1), "cream");
    EXPECT_EQ(testing::ColourName(w.panel.panel2), "gray");
}

TEST(HeardTimeline, TextsHandedOverWhileAStepIsWithdrawnAreAllKept) {
    // Two received texts handed over while the third step is computed ahead: the first
    // withdraws that step, and neither is lost with it.
    const Steps steps = Baseline(Speech::None, 20);
    WindowRig w;
    Prepare(w, Speech::None, 20);
    w.HandOver(steps.starts[2] - 120'000, U"tttt");
    w.HandOver(steps.starts[2] - 119'000, U"mmmm");
    w.RunUntil(INT64_MAX);
    EXPECT_EQ(w.memo.Text(), U"mmmm");
    EXPECT_EQ(w.log.Lines({"change"}).size(), 3u);  // typed, and the two received
    // Keying goes on at the third character of the text that is there: the m's.
    EXPECT_EQ(Kinds(w.Heard()), (Lines{"dot", "dot", "dash", "dash", "dash", "dash"}));
}

// The onsets of the tones and the times of the step displays, in the window and in the engine
// without a lead, from the first step on [µs].
struct Rhythm {
    std::vector<std::int64_t> onsets;
    std::vector<std::int64_t> steps;  // when each step's count was shown
};

Rhythm WindowRhythm(WindowRig& w) {
    Rhythm r;
    std::int64_t first = -1;
    for (const auto& written : w.panel.written) {
        if (written.what.rfind("Edit6 '已读数量", 0) != 0) continue;
        if (first < 0) first = written.us;
        r.steps.push_back(written.us - first);
    }
    for (const HeardSound& h : w.Heard()) r.onsets.push_back(h.us - first);
    return r;
}

Rhythm ModelRhythm(const VirtualKeyer& k) {
    Rhythm r;
    std::int64_t first = -1;
    for (const auto& e : k.timeline.Entries()) {
        if (e.what.rfind("Edit6 '已读数量", 0) != 0) continue;
        if (first < 0) first = e.ms;
        r.steps.push_back((e.ms - first) * 1000);
    }
    for (const ModelSound& s : ModelSounds(k)) r.onsets.push_back((s.ms - first) * 1000);
    return r;
}

TEST(HeardTimeline, EveryStepIsOnTheSampleClockWhateverTheTimersDoInRealTime) {
    // Blanks and a line break (not in the table: keying goes back to the lead-in and on from the
    // first character), at every speed pair; the window's timer events run up to 60 ms late in
    // real time. Each step is heard, and shows its count, exactly where the engine puts it; a
    // step without a sound of its own (a blank, the line break, the lead-in) puts no lateness of
    // a timer into the rhythm.
    struct Speeds {
        int speed, spacing;
    };
    const Speeds speeds[] = {{5, 5}, {12, 12}, {20, 10}, {20, 20}, {40, 15}, {40, 40}};
    const std::u32string text = U"ee e  t\r\ne";
    for (const Speeds& sp : speeds)
        for (const Speech speech : {Speech::None, Speech::Before, Speech::After}) {
            SCOPED_TRACE(std::to_string(sp.speed) + "/" + std::to_string(sp.spacing) + " wpm" +
                         (speech == Speech::Before  ? ", speech before the tones"
                          : speech == Speech::After ? ", speech after the tones"
                                                    : ""));
            // Long enough for the text and its start again after the line break.
            const std::int64_t untilMs = 60'000 / sp.spacing * 4;
            VirtualKeyer k;
            k.speech.speakMs = testing::ToneSpeech::kMs;
            Set(k.panel, speech, sp.speed);
            k.panel.fields[Field::Edit3] = std::to_string(sp.spacing);
            k.Type(text);
            k.At(0, "run", [&k] { k.sequencer.Button1Click(); });
            k.RunUntil(untilMs);

            WindowRig w;
            Set(w.panel, speech, sp.speed);
            w.panel.fields[Field::Edit3] = std::to_string(sp.spacing);
            w.lateness = [](std::uint64_t order, std::int64_t dueUs) {
                return static_cast<std::int64_t>((order * 7919 + dueUs / 1000 * 104729) % 60'000);
            };
            w.Type(text);
            w.Run(0);
            w.RunUntil(untilMs * 1000);
            w.Handle(untilMs * 1000, &PlaybackSequencer::Button4Click);
            w.RunUntil(INT64_MAX);

            // What the engine keyed a second before the pause (the pause withdraws what the window
            // had computed ahead of it).
            Rhythm model = ModelRhythm(k);
            const auto early = [&](std::int64_t us) { return us < (untilMs - 1000) * 1000; };
            std::erase_if(model.onsets, [&](std::int64_t us) { return !early(us); });
            std::erase_if(model.steps, [&](std::int64_t us) { return !early(us); });
            const Rhythm window = WindowRhythm(w);
            ASSERT_GE(model.onsets.size(), 8u);
            ASSERT_GE(window.onsets.size(), model.onsets.size());
            ASSERT_GE(window.steps.size(), model.steps.size());
            // To the sample: the recording's onsets are read to a frame (21 µs).
            for (std::size_t i = 0; i < model.onsets.size(); ++i) {
                EXPECT_NEAR(static_cast<double>(window.onsets[i]),
                            static_cast<double>(model.onsets[i]), 100.0)
                    << "sound " << i;
            }
            for (std::size_t i = 0; i < model.steps.size(); ++i) {
                EXPECT_NEAR(static_cast<double>(window.steps[i]),
                            static_cast<double>(model.steps[i]), 100.0)
                    << "step " << i;
            }
        }
}

TEST(HeardTimeline, AFailureInsideAStepIsShownWhereTheEarMeetsIt) {
    // The elements before the failing one are heard, with the step's displays, then the box
    // opens; nothing sounds while it is open (for a second) nor after it; the keying state is
    // kept, and a run click then plays the character at the position again.
    struct Row {
        const char* what;
        std::function<void(WindowRig&)> fail;
        std::string message;
        Lines heard;       // before the box
        Lines shownFirst;  // displays written before the box opens
    };
    const Row rows[] = {
        {"the sample rate field holds no number at the third dash of 0",
         [](WindowRig& w) { w.window.failFromTone = 4; }, "'x' 不是有效的整数值",
         Lines{"dot", "dash", "dash"}, Lines{"Edit6 '已读数量:   2'", "Panel2 '0'"}},
        {"the speech service fails at the first step",
         [](WindowRig& w) {
             w.panel.checks[Option::CheckBox4] = true;
             w.speech.fail = true;
         },
         "The speech service failed", Lines{},
         Lines{"Panel1 red", "fields off", "Edit6 '已读数量:   0'"}},
        {"a speed of 0", [](WindowRig& w) { w.panel.fields[Field::Edit2] = "0"; },
         "Division by zero", Lines{}, Lines{"Panel1 red", "Edit5 '字符: 3'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WindowRig w;
        Set(w.panel, Speech::None, 20);
        w.errorBoxUs = 1'000'000;
        row.fail(w);
        w.Type(U"e0e");
        w.Run(0);
        w.RunUntil(INT64_MAX);
        ASSERT_EQ(w.errors.size(), 1u);
        const std::int64_t boxUs = w.errors[0].us;
        EXPECT_EQ(w.errors[0].message, row.message);
        const std::vector<HeardSound> heard = w.Heard();
        EXPECT_EQ(Kinds(heard), row.heard);
        for (const HeardSound& h : heard) EXPECT_LE(h.endUs, boxUs) << "heard under the box";
        if (!heard.empty()) {
            // The box comes where the failing element would have begun: after its element gap.
            EXPECT_NEAR(static_cast<double>(boxUs - heard.back().endUs), 50'000.0, 1'000.0);
        }
        Lines shown;
        for (const auto& written : w.panel.written) {
            if (written.us <= boxUs && Display(written.what)) shown.push_back(written.what);
        }
        for (const std::string& d : row.shownFirst) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), d), shown.end())
                << d << " shown only after the box";
        }
        // Halted where it failed: the timers off, the state kept.
        EXPECT_FALSE(w.timer1.Enabled());
        if (row.heard.empty()) continue;
        EXPECT_TRUE(w.sequencer.Running);
        EXPECT_EQ(w.sequencer.Position, 2);
        EXPECT_FALSE(w.panel.fieldsEnabled);
        // The next run plays the character at the position again, whole.
        w.window.failFromTone = 0;
        w.Run(w.Now() + 500'000);
        w.RunUntil(INT64_MAX);
        EXPECT_EQ(Kinds(w.Heard()),
                  (Lines{"dot", "dash", "dash", "dash", "dash", "dash", "dash", "dash", "dot"}));
    }
}

}  // namespace
}  // namespace keylark
