// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/playback_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keying/code_table.h"
#include "keying/text8.h"
#include "tests/keying/virtual_harness.h"

namespace keylark {
namespace {

using testing::VirtualKeyer;
using Lines = std::vector<std::string>;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

const Lines kSound = {"wait", "dot", "dash", "gap", "speak"};

// The characters shown by the steps, in order (the caption set after each progress update).
std::vector<std::string> PlayedBy(const VirtualKeyer& k) {
    std::vector<std::string> shown;
    bool afterProgress = false;
    for (const auto& e : k.timeline.Entries()) {
        if (e.what.rfind("Edit6 '已读数量", 0) == 0) afterProgress = true;
        if (afterProgress && e.what.rfind("Panel2 '", 0) == 0) {
            shown.push_back(e.what.substr(8, e.what.size() - 9));
            afterProgress = false;
        }
    }
    return shown;
}

class Sequencer : public ::testing::Test {
  protected:
    void Run(std::int64_t at) {
        k.At(at, "run", [this] { k.sequencer.Button1Click(); });
    }
    void Pause(std::int64_t at) {
        k.At(at, "pause", [this] { k.sequencer.Button4Click(); });
    }
    void Stop(std::int64_t at) {
        k.At(at, "stop", [this] { k.sequencer.Button9Click(); });
    }
    void ClearBox(std::int64_t at) {
        k.At(at, "clear", [this] { k.sequencer.Button6Click(); });
    }
    // Only the entries of these kinds from virtual time `from` on.
    Lines From(std::int64_t from, const Lines& kinds) {
        Lines out;
        for (const auto& line : k.timeline.Lines(kinds)) {
            if (std::stoll(line) >= from) out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> Played() { return PlayedBy(k); }
    int Count(const std::string& what) {
        const auto& es = k.timeline.Entries();
        return static_cast<int>(
            std::count_if(es.begin(), es.end(), [&](auto& e) { return e.what == what; }));
    }

    VirtualKeyer k;
};

// Sound card, 12 wpm: dot 83, dash 250, element gap 83, char gap 250, word gap 333, step 125.

TEST_F(Sequencer, FreshRunOfTwoWords) {
    k.Type(U"e e");
    Run(0);
    k.RunUntil(10000);
    EXPECT_EQ(From(0, kSound), (Lines{
                                   "0 wait 250",    // lead-in
                                   "375 wait 250",  // e
                                   "625 dot 83 750Hz",
                                   "750 wait 333",   // word space
                                   "1208 wait 250",  // e
                                   "1458 dot 83 750Hz",
                               }));
    EXPECT_EQ(From(0, {"Edit6"}), (Lines{
                                      "0 Edit6 '已读数量:   0'",
                                      "375 Edit6 '已读数量:   1'",
                                      "750 Edit6 '已读数量:   2'",
                                      "1208 Edit6 '已读数量:   3'",
                                      "1541 Edit6 ' '",
                                  }));
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "e", " ", "e"}));
    EXPECT_EQ(k.sequencer.Position, 1);
    EXPECT_FALSE(k.sequencer.Running);
    EXPECT_TRUE(k.panel.fieldsEnabled);
    EXPECT_EQ(k.panel.edit5, " ");
    // The display reset follows one step interval after the finish.
    EXPECT_EQ(From(1541, {"Panel1", "Panel2Colour", "Panel2", "font"}),
              (Lines{"1666 Panel1 cream", "1666 Panel2Colour cream", "1666 Panel2 ' '",
                     "1666 font black"}));
    EXPECT_FALSE(k.timer1.Enabled());
    EXPECT_FALSE(k.timer2.Enabled());
}

TEST_F(Sequencer, TheTextIsReadOncePerChangeNotPerStep) {
    k.Type(U"Ee ee ee");
    Run(0);
    k.RunUntil(20000);
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "e", "e", " ", "e", "e", " ", "e", "e"}));
    // Once for the typing, once for the lowercased text written back at the start; every step
    // after that reads the same view.
    EXPECT_EQ(k.memo.viewsBuilt, 2);
    EXPECT_EQ(k.timeline.Lines({"change"}).size(), 2u);
}

TEST_F(Sequencer, SecondRunHasNoLeadIn) {
    k.Type(U"e e");
    Run(0);
    Run(5000);
    k.RunUntil(10000);
    EXPECT_EQ(From(5000, kSound), (Lines{"5000 wait 250", "5250 dot 83 750Hz", "5375 wait 333",
                                         "5833 wait 250", "6083 dot 83 750Hz"}));
    EXPECT_EQ(k.sequencer.Position, 1);
}

TEST_F(Sequencer, PauseThenRunContinuesWithTheNextCharacter) {
    k.Type(U"abc");
    Run(0);
    // Step "a" runs from 375 to 1041; the click made meanwhile is handled before the overdue
    // step-timer event, which then finds playback paused.
    Pause(900);
    k.RunUntil(2999);
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "a"}));
    EXPECT_TRUE(k.panel.fieldsEnabled);
    EXPECT_EQ(k.panel.panel1, Colour::Red);  // pause changes no display
    EXPECT_EQ(k.panel.panel2Caption, U"a");
    EXPECT_FALSE(k.timer1.Enabled());

    Run(3000);
    k.RunUntil(10000);
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "a", "b", "c"}));
    EXPECT_EQ(From(3000, {"Edit6"}).front(), "3000 Edit6 '已读数量:   2'");
    EXPECT_EQ(From(3000, kSound).front(), "3000 wait 250");  // no lead-in
}

TEST_F(Sequencer, StopThenRunRestartsAtTheFirstCharacter) {
    k.Type(U"abc");
    Run(0);
    Stop(900);
    Run(3000);
    k.RunUntil(10000);
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "a", "a", "b", "c"}));
    EXPECT_EQ(From(3000, {"Edit6"}).front(), "3000 Edit6 '已读数量:   1'");
}

TEST_F(Sequencer, CharacterNotInTheTableReturnsToTheStart) {
    struct Case {
        std::u32string text;
        std::vector<std::string> played;
    };
    const Case cases[] = {
        {U"ab&cd", {"", "a", "b", "&", "a", "b", "&", "a", "b", "&"}},
        {U"ab\ncd", {"", "a", "b", "\r", "a", "b", "\r", "a", "b", "\r"}},
        {U"aB<c", {"", "a", "b", "<", "a", "b", "<", "a", "b", "<"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        VirtualKeyer fresh;
        fresh.Type(c.text);
        fresh.At(0, "run", [&] { fresh.sequencer.Button1Click(); });
        fresh.RunUntil(15000);
        auto shown = PlayedBy(fresh);
        ASSERT_GE(shown.size(), 10u);
        shown.resize(10);
        EXPECT_EQ(shown, c.played);
        EXPECT_TRUE(fresh.sequencer.Running);  // it never finishes on its own
    }
}

TEST_F(Sequencer, RepeatGoesOnForTwoCharacters) {
    k.panel.checks[Option::CheckBox3] = true;
    k.Type(U"ab");
    Run(0);
    k.RunUntil(8000);
    const auto played = Played();
    ASSERT_GE(played.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 7),
              (std::vector<std::string>{"", "a", "b", "a", "b", "a", "b"}));
    // The repeat restarts 60 ms after the step of the last character has finished.
    const auto events = From(0, {"event"});
    const auto firstRepeat = std::find_if(events.begin(), events.end(), [](auto& l) {
        return l.find("event Timer3") != std::string::npos;
    });
    ASSERT_NE(firstRepeat, events.end());
    // Lead-in 0-250, a 375-1041, b 1041-2039 (the overdue step event starts it at once).
    EXPECT_EQ(*firstRepeat, "2099 event Timer3");
    EXPECT_GE(Count("event Timer3"), 3);
    EXPECT_TRUE(k.sequencer.Running || k.timer3.Enabled());
}

TEST_F(Sequencer, PauseStopOrClearDuringTheLastCharacterEndsTheRepeat) {
    // "b" is keyed from 1041 to 2039; the click lands in it, the repeat would follow at 2099.
    struct Case {
        const char* click;
        void (PlaybackSequencer::*handler)();
    };
    const Case cases[] = {{"pause", &PlaybackSequencer::Button4Click},
                          {"stop", &PlaybackSequencer::Button9Click},
                          {"clear", &PlaybackSequencer::Button6Click}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        VirtualKeyer f;
        f.panel.checks[Option::CheckBox3] = true;
        f.Type(U"ab");
        f.At(0, "run", [&] { f.sequencer.Button1Click(); });
        f.At(1500, c.click, [&] { (f.sequencer.*c.handler)(); });
        f.RunUntil(10000);
        EXPECT_EQ(PlayedBy(f), (std::vector<std::string>{"", "a", "b"}));
        EXPECT_FALSE(f.timer3.Enabled());
        EXPECT_FALSE(f.sequencer.Running);
    }
}

TEST_F(Sequencer, RepeatOfOneCharacterPlaysItTwiceThenStops) {
    // Fresh (with the lead-in) and after a finished run (without).
    for (bool afterFinish : {false, true}) {
        SCOPED_TRACE(afterFinish ? "second run" : "fresh run");
        VirtualKeyer f;
        f.Type(U"e");
        if (afterFinish) {
            f.At(0, "run", [&] { f.sequencer.Button1Click(); });
            f.RunUntil(2000);
        }
        f.timeline.Clear();
        f.panel.checks[Option::CheckBox3] = true;
        f.At(3000, "run", [&] { f.sequencer.Button1Click(); });
        f.RunUntil(20000);
        int dots = 0;
        for (const auto& e : f.timeline.Entries()) dots += e.what.rfind("dot", 0) == 0;
        EXPECT_EQ(dots, 2);
        EXPECT_FALSE(f.sequencer.Running);
        EXPECT_FALSE(f.timer3.Enabled());
        EXPECT_FALSE(f.timer1.Enabled());
        EXPECT_EQ(f.sequencer.Position, 1);
    }
}

TEST_F(Sequencer, UppercaseIsLowercasedAtTheFirstStep) {
    k.Type(U"AB \u00c5");
    Run(0);
    k.RunUntil(20000);
    EXPECT_EQ(k.memo.Text(), U"ab \u00e5");
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "a", "b", " ", "\u00e5"}));
    // The write-back raised one change; the count stays 4.
    EXPECT_EQ(From(0, {"change"}), (Lines{"0 change AB \u00c5", "0 change ab \u00e5"}));
    EXPECT_EQ(From(0, {"Edit5"}).at(1), "0 Edit5 '字符: 4'");
    EXPECT_EQ(From(0, {"dot", "dash"}).size(), 2u + 4u + 5u);
}

TEST_F(Sequencer, RunDuringPlaybackPlaysTheNextCharacterAtOnce) {
    k.Type(U"eee");
    Run(0);
    // Lead-in 0-250; first e 375-708 with the step timer due at 750. The click at 720 plays the
    // second e at once; the pending step event, overdue by then, starts the third.
    Run(720);
    k.RunUntil(10000);
    EXPECT_EQ(From(0, kSound),
              (Lines{"0 wait 250", "375 wait 250", "625 dot 83 750Hz", "720 wait 250",
                     "970 dot 83 750Hz", "1053 wait 250", "1303 dot 83 750Hz"}));
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "e", "e", "e"}));
    EXPECT_FALSE(k.sequencer.Running);
}

TEST_F(Sequencer, AutoPlayAfterCapitalsRestartsOnce) {
    k.Type(U"AB");
    k.network.autoPlay = true;
    k.network.receiverOn = true;
    k.network.hideMessage = true;
    Run(0);
    k.RunUntil(20000);
    // Lowercasing is a change: the count shows, the text turns white, auto play is armed.
    EXPECT_EQ(From(0, {"change", "Edit5"}),
              (Lines{"0 change AB", "0 Edit5 '字符: 2'", "0 Edit5 '字符: 2'", "0 change ab",
                     "0 Edit5 '字符: 2'", "2039 Edit5 ' '", "2039 Edit5 '重读字符:    2'",
                     "3703 Edit5 ' '"}));
    EXPECT_EQ(Count("event Timer4"), 1);
    EXPECT_EQ(Played(), (std::vector<std::string>{"", "a", "b", "a", "b"}));
    EXPECT_EQ(From(0, {"font"}).at(0), "0 font white");
    EXPECT_FALSE(k.timer4.Enabled());
}

TEST_F(Sequencer, TextChangeArmsAutoPlayOnlyWithTheReceiverOn) {
    struct Case {
        bool autoPlay, receiverOn, armed;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        VirtualKeyer f;
        f.network.autoPlay = c.autoPlay;
        f.network.receiverOn = c.receiverOn;
        f.Type(U"cq");
        EXPECT_EQ(f.timer4.Enabled(), c.armed) << c.autoPlay << c.receiverOn;
        // A further change while armed does not restart the countdown.
        f.clock.Advance(400);
        f.Dispatch("line", [&] { f.memo.AppendLine(U"de"); });
        if (c.armed) {
            EXPECT_EQ(f.timer4.Due(), 1000);
        }
        EXPECT_TRUE(f.panel.runEnabled);
        EXPECT_EQ(f.panel.edit5, "字符: 8");  // "cq", "de", each with its line break
    }
}

TEST_F(Sequencer, FailureInsideAStepHaltsAtThatCharacter) {
    k.output.failAtElement = 2;  // the dash of "a"
    k.Type(U"ab");
    Run(0);
    k.RunUntil(10000);
    EXPECT_EQ(k.errors, (std::vector<std::string>{"'x' 不是有效的整数值"}));
    EXPECT_EQ(From(0, {"dot", "dash", "error"}),
              (Lines{"625 dot 83 750Hz", "791 error 'x' 不是有效的整数值"}));
    EXPECT_FALSE(k.timer1.Enabled());
    EXPECT_EQ(k.sequencer.Position, 1);
    EXPECT_TRUE(k.sequencer.Running);
    EXPECT_FALSE(k.panel.fieldsEnabled);

    // A run click plays that character again.
    Run(12000);
    k.RunUntil(20000);
    EXPECT_EQ(From(12000, {"Edit6"}).front(), "12000 Edit6 '已读数量:   1'");
    EXPECT_EQ(From(12000, {"dot", "dash"}).size(), 2u + 4u);
}

TEST_F(Sequencer, FailedStartKeepsPositionAndPlaysNothing) {
    struct Case {
        std::string speed, spacing;
        bool hideText;
        std::string message;
        std::string fontAfter;  // the colour step 5 left, or none
    };
    const Case cases[] = {
        {"abc", "12", true, "'abc' 不是有效的整数值", ""},
        {"12", "", true, "'' 不是有效的整数值", ""},
        {"0", "12", true, "Division by zero", "cream"},
        {"12", "0", false, "Division by zero", "black"},
        {"-5", "-5", false, "速度不能为负数", "black"},
        {"12", "-5", false, "间隔时间不能为负数", "black"},
        {"-5", "12", false, "速度不能为负数", "black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed + "/" + c.spacing);
        VirtualKeyer f;
        f.Type(U"ABC");
        f.panel.fields[Field::Edit2] = c.speed;
        f.panel.fields[Field::Edit3] = c.spacing;
        f.panel.checks[Option::CheckBox1] = c.hideText;
        f.At(0, "run", [&] { f.sequencer.Button1Click(); });
        f.RunUntil(10000);
        EXPECT_EQ(f.errors, (std::vector<std::string>{c.message}));
        EXPECT_EQ(f.memo.Text(), U"abc");  // lowercased before the failure
        EXPECT_EQ(f.sequencer.TextLength, 3);
        EXPECT_EQ(f.sequencer.ToneHz, 750);
        EXPECT_EQ(f.sequencer.Position, 0);
        EXPECT_TRUE(f.sequencer.Running);
        EXPECT_TRUE(f.panel.fieldsEnabled);
        EXPECT_FALSE(f.timer1.Enabled());
        EXPECT_EQ(f.timer1.Interval(), 30);  // nothing was armed
        EXPECT_TRUE(f.timeline.Lines(kSound).empty());
        const auto fonts = f.timeline.Lines({"font"});
        if (c.fontAfter.empty()) {
            EXPECT_TRUE(fonts.empty());
        } else {
            EXPECT_EQ(fonts, (Lines{"0 font " + c.fontAfter}));
        }
    }
}

TEST_F(Sequencer, SilenceBeforeACharacterIncludesTheRestOfTheCountdown) {
    struct Case {
        std::u32string text;
        std::string speed, spacing;
        std::int64_t silence;  // from the end of the first tone to the start of the next
    };
    const Case cases[] = {
        // e (83) is shorter than the step interval (125): 250 + 42 of countdown.
        {U"ee", "12", "12", 292},
        // a (.- = 416) outlasts the interval: the char gap alone.
        {U"ae", "12", "12", 250},
        // 20 wpm keyed, 5 wpm spacing: dot 50, char gap 600, interval 300: 600 + 250.
        {U"ee", "20", "5", 850},
        // A blank: word gap and a whole interval (it sounds nothing), then the char gap.
        {U"e e", "12", "12", 42 + 333 + 125 + 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " at " + c.speed + "/" + c.spacing);
        VirtualKeyer f;
        f.panel.fields[Field::Edit2] = c.speed;
        f.Dispatch("speed", [] {});
        f.panel.fields[Field::Edit3] = c.spacing;
        f.Type(c.text);
        f.At(0, "run", [&] { f.sequencer.Button1Click(); });
        f.RunUntil(30000);
        std::vector<std::pair<std::int64_t, std::int64_t>> tones;  // start, end
        for (const auto& e : f.timeline.Entries()) {
            if (e.what.rfind("dot ", 0) == 0 || e.what.rfind("dash ", 0) == 0) {
                tones.emplace_back(e.ms, e.ms + std::stoll(e.what.substr(e.what.find(' ') + 1)));
            }
        }
        const std::size_t firstTones =
            LookUpCode(static_cast<unsigned char>(c.text[0])).elements.size();
        ASSERT_GT(tones.size(), firstTones);
        EXPECT_EQ(tones[firstTones].first - tones[firstTones - 1].second, c.silence);
    }
}

TEST_F(Sequencer, ClearEmptiesWithoutAChangeAndTheNextRunHasALeadIn) {
    k.Type(U"abc");
    Run(0);
    ClearBox(900);
    k.RunUntil(3000);
    EXPECT_EQ(k.memo.Text(), U"");
    EXPECT_EQ(k.sequencer.Position, 0);
    EXPECT_FALSE(k.sequencer.Running);
    EXPECT_FALSE(k.panel.runEnabled);
    EXPECT_EQ(k.panel.edit5, " ");
    EXPECT_EQ(k.panel.edit6, " ");
    EXPECT_EQ(k.panel.panel1, Colour::Cream);  // the display reset ran
    EXPECT_EQ(Count("change "), 0);
    EXPECT_EQ(k.timeline.Lines({"change"}).size(), 1u);  // only the typing

    k.At(4000, "type", [this] { k.memo.UserEdit(U"e"); });
    Run(5000);
    k.RunUntil(10000);
    EXPECT_TRUE(k.panel.runEnabled);
    EXPECT_EQ(From(5000, kSound), (Lines{"5000 wait 250", "5375 wait 250", "5625 dot 83 750Hz"}));
}

TEST_F(Sequencer, TypedAndDeletedTextPlaysTheLeadInOnly) {
    k.Type(U"e");
    k.Type(U"");
    EXPECT_TRUE(k.panel.runEnabled);  // deleting by editing does not disable run
    Run(0);
    k.RunUntil(10000);
    EXPECT_EQ(From(0, kSound), (Lines{"0 wait 250"}));
    EXPECT_FALSE(k.sequencer.Running);
    EXPECT_EQ(k.sequencer.Position, 1);
}

TEST_F(Sequencer, HiddenTextTurnsCreamAtEveryStepAndBlackAtTheReset) {
    k.panel.checks[Option::CheckBox1] = true;
    k.Type(U"ee");
    Run(0);
    k.RunUntil(10000);
    EXPECT_EQ(From(0, {"font"}),
              (Lines{"0 font cream", "375 font cream", "750 font cream", "1208 font black"}));
}

TEST_F(Sequencer, SpeechBeforeAndAfterTheTones) {
    k.panel.checks[Option::CheckBox4] = true;
    k.panel.checks[Option::CheckBox5] = true;
    k.speech.speakMs = 100;
    k.Type(U"e ");
    Run(0);
    k.RunUntil(10000);
    // The lead-in speaks the empty text; the blank is handed over as a blank.
    EXPECT_EQ(From(0, kSound), (Lines{"0 speak ''", "0 wait 250", "250 speak ''", "375 speak 'e'",
                                      "475 wait 250", "725 dot 83 750Hz", "808 speak 'e'",
                                      "908 speak ' '", "1008 wait 333", "1341 speak ' '"}));
}

TEST_F(Sequencer, DeviceSwitchTakesEffectWithTheNextCharacter) {
    k.Type(U"ee");
    Run(0);
    k.At(400, "speaker", [this] { k.panel.soundCard = false; });
    k.RunUntil(10000);
    // The first e was started before the switch; the second uses the speaker's timings.
    EXPECT_EQ(From(0, {"dot"}), (Lines{"625 dot 83 750Hz", "1050 dot 100 750Hz"}));
}

TEST_F(Sequencer, HideCharacterDisplay) {
    k.panel.checks[Option::CheckBox2] = true;
    k.Dispatch("check", [this] { k.sequencer.CheckBox2Click(); });
    EXPECT_EQ(k.panel.panel2, Colour::Gray);
    k.panel.checks[Option::CheckBox2] = false;
    k.Dispatch("check", [this] { k.sequencer.CheckBox2Click(); });
    EXPECT_EQ(k.panel.panel2, Colour::Cream);
}

}  // namespace
}  // namespace keylark

namespace keylark {
namespace {

TEST_F(Sequencer, PositionBeyondAShortenedTextStartsOver) {
    k.Type(U"abcd");
    Run(0);
    Pause(1500);  // after "a" and "b" have been played
    k.RunUntil(2999);
    ASSERT_EQ(k.sequencer.Position, 3);
    k.Type(U"e");
    Run(3000);
    k.RunUntil(10000);
    // Position 3 is outside "e": the code-0 character sends playback back to the lead-in.
    EXPECT_EQ(PlayedBy(k), (std::vector<std::string>{"", "a", "b", "", "e"}));
    EXPECT_FALSE(k.sequencer.Running);
}

}  // namespace
}  // namespace keylark
