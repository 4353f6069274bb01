// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Input on the ear's time line: the keyer runs 150 ms ahead of what is heard, and every input
// acts as if it had come between the last step heard and the first one not yet heard. Each
// case is compared with the same input given between those two steps on a keyer without a lead
// (where input is handled between steps): the sound heard, the displays shown and the state at
// the end must be the same, and a step computed ahead and withdrawn must leave no trace.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "tests/keying/virtual_harness.h"

namespace keylark {
namespace {

using testing::EarOptions;
using testing::VirtualKeyer;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;
using Lines = std::vector<std::string>;

// The audio output's lead; a sound is taken 50 ms before it is heard. The window's sound
// returns once placed; a sound that blocks is the other way a step can run.
constexpr EarOptions kEar{150, 50, false};
constexpr EarOptions kBlockingEar{150, 50, true};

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

bool Audible(const std::string& what) {
    return what.rfind("dot ", 0) == 0 || what.rfind("dash ", 0) == 0 ||
           (what.rfind("speak '", 0) == 0 && what != "speak ''");
}

bool Display(const std::string& what) {
    for (const char* kind : {"Panel1 ", "Panel2", "Edit5 ", "Edit6 ", "fields ", "run "}) {
        if (what.rfind(kind, 0) == 0) return true;
    }
    return false;
}

struct Heard {
    std::int64_t ms;
    std::string what;
};

// On the sound card, 20 wpm unless told: dot 50 ms, character gap 150 ms, step timer 75 ms;
// speech 100 ms.
void Prepare(VirtualKeyer& k, Speech speech, int wpm = 20) {
    k.speech.speakMs = 100;
    k.panel.fields[Field::Edit2] = std::to_string(wpm);
    k.panel.fields[Field::Edit3] = std::to_string(wpm);
    k.panel.checks[Option::CheckBox4] = speech == Speech::Before || speech == Speech::Both;
    k.panel.checks[Option::CheckBox5] = speech == Speech::After || speech == Speech::Both;
    k.Type(U"eeeeee");
    k.At(0, "run", [&k] { k.sequencer.Button1Click(); });
}

void Give(VirtualKeyer& k, Input input, std::int64_t at) {
    switch (input) {
        case Input::Pause:
            return k.At(at, "pause", [&k] { k.sequencer.Button4Click(); });
        case Input::Stop:
            return k.At(at, "stop", [&k] { k.sequencer.Button9Click(); });
        case Input::Clear:
            return k.At(at, "clear", [&k] { k.sequencer.Button6Click(); });
        case Input::Run:
            return k.At(at, "run", [&k] { k.sequencer.Button1Click(); });
        case Input::Speaker:
            return k.At(at, "speaker", [&k] { k.panel.soundCard = false; });
        case Input::Close:
            return k.At(at, "close", [&k] {
                k.sequencer.FormClose();
                k.steps.Shutdown();
            });
        case Input::Received:
            return k.HandOverAt(at, "received", [&k] { k.memo.SetText(U"tttt"); });
    }
}

std::vector<Heard> HeardSounds(const VirtualKeyer& k) {
    std::vector<Heard> heard;
    for (const auto& e : k.timeline.Entries()) {
        if (Audible(e.what)) heard.push_back({e.ms, e.what});
    }
    return heard;
}

Lines Kinds(const std::vector<Heard>& heard) {
    Lines out;
    for (const Heard& h : heard) out.push_back(h.what);
    return out;
}

Lines Displays(const VirtualKeyer& k) {
    Lines out;
    for (const auto& e : k.timeline.Entries()) {
        if (Display(e.what)) out.push_back(e.what);
    }
    return out;
}

std::string EndState(const VirtualKeyer& k) {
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

int PerStep(Speech speech) {
    return 1 + (speech == Speech::Before || speech == Speech::Both) +
           (speech == Speech::After || speech == Speech::Both);
}

std::int64_t Length(const std::string& what) {
    return what.rfind("speak", 0) == 0 ? 100 : std::stoll(what.substr(what.find(' ') + 1));
}

// When each character begins to be heard and where the third one's sound ends, on a keyer with
// the lead and no input.
struct Characters {
    std::vector<std::int64_t> onsets;  // of the characters in order
    std::int64_t thirdEnd;
    // How many characters are heard whole when input lands at `at`: those whose sound has begun
    // to reach the ear (it is taken commitMs before it is heard).
    int HeardAt(std::int64_t at) const {
        int n = 0;
        for (std::int64_t onset : onsets) n += onset - kEar.commitMs <= at;
        return n;
    }
    std::int64_t ThirdOnset() const { return onsets.at(2); }
};

Characters Baseline(Speech speech, const EarOptions& ear = kEar, int wpm = 20) {
    VirtualKeyer k{ear};
    Prepare(k, speech, wpm);
    k.RunUntil(INT64_MAX);
    const std::vector<Heard> heard = HeardSounds(k);
    const int n = PerStep(speech);
    Characters c;
    for (std::size_t i = 0; i < heard.size(); i += static_cast<std::size_t>(n)) {
        c.onsets.push_back(heard[i].ms);
    }
    const Heard& last = heard.at(static_cast<std::size_t>(3 * n - 1));
    c.thirdEnd = last.ms + Length(last.what);
    return c;
}

// The end of step `step`'s sound on a keyer without a lead: input given then is handled
// between that step and the next.
std::int64_t EndOfStepWithoutLead(Speech speech, int step, int wpm) {
    VirtualKeyer k;
    Prepare(k, speech, wpm);
    k.RunUntil(INT64_MAX);
    const std::vector<Heard> heard = HeardSounds(k);
    const Heard& last = heard.at(static_cast<std::size_t>(step * PerStep(speech) - 1));
    return last.ms + Length(last.what);
}

struct Case {
    const char* where;
    bool fromEnd;         // the offset counts from the end of the third character's sound
    std::int64_t offset;  // [ms] from its onset (or end)
};

const Case kCases[] = {
    {"inside the second character, the third already computed", false, -200},
    {"inside the lead, 140 ms before the third", false, -140},
    {"60 ms before the third", false, -60},
    {"45 ms before the third: too late to withdraw it", false, -45},
    {"5 ms into the third", false, 5},
    {"10 ms into the gap after the third", true, 10},
    {"50 ms into the gap after the third", true, 50},
    {"90 ms into the gap after the third", true, 90},
};

TEST(HeardTimeline, InputActsBetweenTheLastStepHeardAndTheFirstNotHeard) {
    for (const int wpm : {5, 12, 20, 40})
        for (const EarOptions& earOptions : {kEar, kBlockingEar})
            for (Speech speech : {Speech::None, Speech::Before, Speech::After, Speech::Both}) {
                const Characters chars = Baseline(speech, earOptions, wpm);
                for (Input input : {Input::Pause, Input::Stop, Input::Clear, Input::Run,
                                    Input::Speaker, Input::Close, Input::Received}) {
                    for (const Case& c : kCases) {
                        SCOPED_TRACE(Name(input) + " " + c.where + ", speech " +
                                     std::to_string(static_cast<int>(speech)) + ", " +
                                     std::to_string(wpm) + " wpm" +
                                     (earOptions.blocking ? ", blocking" : ""));
                        const std::int64_t at =
                            (c.fromEnd ? chars.thirdEnd : chars.ThirdOnset()) + c.offset;
                        VirtualKeyer ear{earOptions};
                        Prepare(ear, speech, wpm);
                        Give(ear, input, at);
                        ear.RunUntil(INT64_MAX);

                        VirtualKeyer between;
                        Prepare(between, speech, wpm);
                        Give(between, input, EndOfStepWithoutLead(speech, chars.HeardAt(at), wpm));
                        between.RunUntil(INT64_MAX);

                        EXPECT_EQ(Kinds(HeardSounds(ear)), Kinds(HeardSounds(between)));
                        EXPECT_EQ(Displays(ear), Displays(between));
                        EXPECT_EQ(EndState(ear), EndState(between));
                    }
                }
            }
}

TEST(HeardTimeline, APauseCountsTheTonesAListenerExpects) {
    // The left column of the table a listener was asked for: 20 wpm, "eeeeee".
    const Characters chars = Baseline(Speech::None);
    struct Row {
        std::int64_t at;
        std::size_t tones;
    };
    const Row rows[] = {{chars.ThirdOnset() - 60, 2},
                        {chars.ThirdOnset() + 5, 3},
                        {chars.thirdEnd + 10, 3},
                        {chars.thirdEnd + 50, 3},
                        {chars.thirdEnd + 90, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        VirtualKeyer k{kEar};
        Prepare(k, Speech::None);
        Give(k, Input::Pause, row.at);
        k.RunUntil(INT64_MAX);
        EXPECT_EQ(HeardSounds(k).size(), row.tones);
        EXPECT_EQ(k.sequencer.Position, static_cast<std::int32_t>(row.tones) + 1);
        EXPECT_EQ(k.panel.edit6, "已读数量:   " + std::to_string(row.tones));
    }
}

TEST(HeardTimeline, AWithdrawnStepLeavesNoTraceAndItsRedoKeepsTheRhythm) {
    // A click that changes nothing (CheckBox2 hides the character display) 100 ms before the
    // third e: the third step is withdrawn and done again, and the sound is the same.
    VirtualKeyer plain{kEar};
    Prepare(plain, Speech::None);
    plain.RunUntil(INT64_MAX);

    VirtualKeyer k{kEar};
    Prepare(k, Speech::None);
    k.At(Baseline(Speech::None).ThirdOnset() - 100, "hide display",
         [&k] { k.sequencer.CheckBox2Click(); });
    k.RunUntil(INT64_MAX);

    EXPECT_EQ(k.timeline.Lines({"withdrawn"}).size(), 1u);
    const std::vector<Heard> a = HeardSounds(plain);
    const std::vector<Heard> b = HeardSounds(k);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ms, b[i].ms);
        EXPECT_EQ(a[i].what, b[i].what);
    }
    // Each count shown once, in order, and never ahead of the sound it goes with.
    Lines counts;
    for (const auto& e : k.timeline.Entries()) {
        if (e.what.rfind("Edit6 '已读数量", 0) == 0) counts.push_back(e.what);
    }
    EXPECT_EQ(counts,
              (Lines{"Edit6 '已读数量:   0'", "Edit6 '已读数量:   1'", "Edit6 '已读数量:   2'",
                     "Edit6 '已读数量:   3'", "Edit6 '已读数量:   4'", "Edit6 '已读数量:   5'",
                     "Edit6 '已读数量:   6'"}));
}

TEST(HeardTimeline, TextsHandedOverWhileAStepIsWithdrawnAreAllKept) {
    // Two received texts handed over while the third step is computed ahead (and, with a sound
    // that blocks, while it still runs): the first withdraws that step, and neither is lost
    // with it.
    for (const EarOptions& ear : {kEar, kBlockingEar}) {
        VirtualKeyer k{ear};
        Prepare(k, Speech::None);
        const std::int64_t at = Baseline(Speech::None, ear).ThirdOnset() - 120;
        k.HandOverAt(at, "received", [&k] { k.memo.SetText(U"tttt"); });
        k.HandOverAt(at + 1, "received", [&k] { k.memo.SetText(U"mmmm"); });
        k.RunUntil(INT64_MAX);
        EXPECT_EQ(k.memo.Text(), U"mmmm");
        EXPECT_EQ(k.timeline.Lines({"change"}).size(), 3u);  // typed, and the two received
        EXPECT_GE(k.timeline.Lines({"withdrawn"}).size(), 1u);
    }
}

}  // namespace
}  // namespace keylark
