// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// A copy round on the virtual clock: keyed by the program's sequencer, timer rules and step rules
// over the round's groups, with the main window's settings, on the main window's step rules and
// on the ear's time line (the keyer runs 150 ms ahead of what is heard).

#include "practice/copy_round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keying/code_table.h"
#include "keying/keylark_error.h"
#include "practice/copy_score.h"
#include "tests/keying/virtual_harness.h"

namespace keylark {
namespace {

using testing::EarOptions;
using testing::FakeElementOutput;
using testing::Timeline;
using testing::VirtualKeyer;
using testing::VirtualTimer;
using Lines = std::vector<std::string>;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

// The audio output's lead; a sound is taken 50 ms before it is heard; the window's sound returns
// once placed.
constexpr EarOptions kEar{150, 50, false};

const Lines kKeyed = {"wait", "dot", "dash", "gap", "speak"};

bool IsTone(const std::string& what) {
    return what.rfind("dot ", 0) == 0 || what.rfind("dash ", 0) == 0;
}

// The keyed entries from real time `from` on, at times measured from `from`.
Lines KeyedFrom(const Timeline& timeline, std::int64_t from) {
    Lines out;
    for (const auto& e : timeline.Entries()) {
        const std::string kind = e.what.substr(0, e.what.find(' '));
        if (e.ms < from || std::find(kKeyed.begin(), kKeyed.end(), kind) == kKeyed.end()) {
            continue;
        }
        out.push_back(std::to_string(e.ms - from) + " " + e.what);
    }
    return out;
}

// The tones keyed so far; a tone placed at logical ms t is heard at real ms t.
std::vector<testing::TimelineEntry> Tones(const Timeline& timeline) {
    std::vector<testing::TimelineEntry> tones;
    for (const auto& e : timeline.Entries()) {
        if (IsTone(e.what)) tones.push_back(e);
    }
    return tones;
}

std::size_t ElementCount(char32_t c) {
    const CodeEntry& entry = LookUpCode(static_cast<unsigned char>(c));
    return entry.kind == EntryKind::Elements ? entry.elements.size() : 0;
}

std::size_t ElementCount(const std::u32string& text) {
    std::size_t n = 0;
    for (const char32_t c : text) n += ElementCount(c);
    return n;
}

// A copy round's window beside a main window: the round, its timers and sequencer on the main
// window's step rules and clock.
struct RoundParts {
    explicit RoundParts(VirtualKeyer& keyer) : k(keyer) {
        round.Bind(sequencer);
        k.moreTimers.insert(k.moreTimers.end(), {&t1, &t2, &t3, &t4});
    }
    ~RoundParts() {
        std::erase_if(k.moreTimers, [this](const VirtualTimer* t) {
            return t == &t1 || t == &t2 || t == &t3 || t == &t4;
        });
    }

    VirtualKeyer& k;
    FakeElementOutput output{k.timeline, k.clock};
    std::vector<std::int32_t> progress;
    std::vector<std::int64_t> progressAt;  // real ms
    std::optional<std::u32string> ended;
    std::int64_t endedAt = -1;
    CopyRound round{k.heardPanel, k.steps, k.clock,
                    [this](std::int32_t keyed, std::int32_t) {
                        progress.push_back(keyed);
                        progressAt.push_back(k.clock.Now());
                    },
                    [this](const std::u32string& keyed) {
                        ended = keyed;
                        endedAt = k.clock.Now();
                    }};
    VirtualTimer t1{"RoundTimer1", 30, k.clock, k.steps, [this] { round.Timer1Timer(); }};
    VirtualTimer t2{"RoundTimer2", 30, k.clock, k.steps, [this] { round.Timer2Timer(); }};
    VirtualTimer t3{"RoundTimer3", 60, k.clock, k.steps, [this] { round.Timer3Timer(); }};
    VirtualTimer t4{"RoundTimer4", 1000, k.clock, k.steps, [this] { round.Timer4Timer(); }};
    PlaybackSequencer sequencer{round.Ports(t1, t2, t3, t4, output, k.clock)};
};

struct RoundRig {
    VirtualKeyer k{kEar};
    RoundParts r{k};
};

const std::u32string kGroups = U"kmkmk m.=,5 ";

void SetSpeeds(testing::FakePanel& panel) {
    panel.fields[Field::Edit1] = "600";
    panel.fields[Field::Edit2] = "20";
    panel.fields[Field::Edit3] = "10";
}

std::vector<std::int32_t> UpTo(std::size_t n) {
    std::vector<std::int32_t> steps;
    for (std::size_t i = 0; i <= n; ++i) steps.push_back(static_cast<std::int32_t>(i));
    return steps;
}

TEST(CopyRound, KeysTheGroupsAsTheEngineKeysThemInTheMainWindow) {
    // The main window's own run of the same text, from a fresh window.
    VirtualKeyer main{kEar};
    SetSpeeds(main.panel);
    main.Type(kGroups);
    const std::int64_t mainStart = main.clock.Now();
    main.At(mainStart, "run", [&] { main.sequencer.Button1Click(); });
    main.RunUntil(60000);
    const Lines expected = KeyedFrom(main.timeline, mainStart);
    ASSERT_GT(expected.size(), 40u);

    // The round, with the main window's options all on: none of them applies to a round (no
    // speech, no repeat, no hidden text).
    RoundRig rig;
    SetSpeeds(rig.k.panel);
    for (Option o : {Option::CheckBox1, Option::CheckBox2, Option::CheckBox3, Option::CheckBox4,
                     Option::CheckBox5}) {
        rig.k.panel.checks[o] = true;
    }
    rig.k.At(100, "start round", [&] { rig.r.round.Start(kGroups); });
    rig.k.RunUntil(1000);
    EXPECT_TRUE(rig.r.round.Playing());
    EXPECT_FALSE(rig.k.panel.fieldsEnabled) << "the main window's speed fields are locked";
    rig.k.RunUntil(60000);

    EXPECT_EQ(KeyedFrom(rig.k.timeline, 100), expected);
    EXPECT_FALSE(rig.r.round.Playing());
    ASSERT_TRUE(rig.r.ended.has_value());
    EXPECT_EQ(*rig.r.ended, kGroups);
    EXPECT_TRUE(rig.k.panel.fieldsEnabled);
    // Progress from the lead-in to the last character, each shown when the character's first
    // tone is heard (a blank when its space has passed); the character itself is shown
    // nowhere.
    EXPECT_EQ(rig.r.progress, UpTo(kGroups.size()));
    const auto tones = Tones(rig.k.timeline);
    for (std::size_t i = 1; i < rig.r.progress.size(); ++i) {
        const std::int64_t at = rig.r.progressAt[i];
        const auto begun = static_cast<std::size_t>(
            std::count_if(tones.begin(), tones.end(), [at](const auto& t) { return t.ms <= at; }));
        const std::u32string before = kGroups.substr(0, i - 1);
        SCOPED_TRACE("progress " + std::to_string(i));
        EXPECT_EQ(begun, ElementCount(before) + (ElementCount(kGroups[i - 1]) > 0 ? 1 : 0));
    }
    // The round ends when the moment of its end is heard: one step interval after the last
    // character's space.
    const std::string last = KeyedFrom(rig.k.timeline, 0).back();
    const std::int64_t keyedUntil = std::stoll(last) + std::stoll(last.substr(last.rfind(' ') + 1));
    EXPECT_EQ(last.substr(last.find(' ') + 1, 5), "wait ");
    EXPECT_EQ(rig.r.endedAt, keyedUntil + rig.r.t2.Interval());
    EXPECT_TRUE(rig.k.panel.panel2Caption.empty());
    EXPECT_TRUE(rig.k.panel.edit6.empty());
}

TEST(CopyRound, TheScoreOfAScriptedCopy) {
    RoundRig rig;
    rig.k.At(0, "start round", [&] { rig.r.round.Start(U"kmkmk mmkkm "); });
    rig.k.RunUntil(60000);
    ASSERT_TRUE(rig.r.ended.has_value());
    const CopyScore s = ScoreCopy(AlignCopy(*rig.r.ended, U"KMKKK mmkm"));
    EXPECT_EQ(s.sent, 10);
    EXPECT_EQ(s.correct, 8);
    EXPECT_EQ(AccuracyText(s.accuracy), "80.0%");
}

// When the characters of an undisturbed round are heard, and when its last progress is shown.
struct Heard {
    std::vector<std::int64_t> onsets;  // of each character's first tone; -1 for a blank
    std::vector<std::int64_t> ends;    // of its last tone
    std::int64_t lastProgressAt;

    // Characters from the first heard whole when input lands at `at`: those whose sound has
    // begun to reach the ear by then (a sound is taken commitMs before it is heard).
    std::size_t HeardAt(std::int64_t at) const {
        std::size_t n = 0;
        while (n < onsets.size() && onsets[n] >= 0 && onsets[n] - kEar.commitMs <= at) ++n;
        return n;
    }
};

Heard Undisturbed() {
    RoundRig rig;
    SetSpeeds(rig.k.panel);
    rig.k.At(0, "start round", [&] { rig.r.round.Start(kGroups); });
    rig.k.RunUntil(INT64_MAX);
    const auto tones = Tones(rig.k.timeline);
    Heard heard;
    std::size_t next = 0;
    for (const char32_t c : kGroups) {
        const std::size_t n = ElementCount(c);
        if (n == 0) {
            heard.onsets.push_back(-1);
            heard.ends.push_back(-1);
            continue;
        }
        heard.onsets.push_back(tones.at(next).ms);
        const std::string& last = tones.at(next + n - 1).what;
        heard.ends.push_back(tones.at(next + n - 1).ms +
                             std::stoll(last.substr(last.find(' ') + 1)));
        next += n;
    }
    heard.lastProgressAt = rig.r.progressAt.back();
    return heard;
}

TEST(CopyRound, AStopEndsTheRoundWhereTheEarIs) {
    const Heard heard = Undisturbed();
    const std::int64_t third = heard.onsets.at(2);
    const std::int64_t thirdEnd = heard.ends.at(2);
    struct Case {
        const char* where;
        std::int64_t at;
        std::size_t characters;  // the round that results: the first so many characters
    };
    const Case cases[] = {
        {"inside the second character, the third already computed", third - 200, 2},
        {"inside the lead, 140 ms before the third", third - 140, 2},
        {"60 ms before the third", third - 60, 2},
        {"45 ms before the third: too late to withdraw it", third - 45, 3},
        {"5 ms into the third", third + 5, 3},
        {"10 ms into the gap after the third", thirdEnd + 10, 3},
        {"90 ms into the gap after the third", thirdEnd + 90, 3},
        {"after the last character, before the round's end is heard", heard.lastProgressAt + 20,
         kGroups.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.characters < kGroups.size()) {
            ASSERT_EQ(heard.HeardAt(c.at), c.characters);
        }
        RoundRig rig;
        SetSpeeds(rig.k.panel);
        rig.k.At(0, "start round", [&] { rig.r.round.Start(kGroups); });
        rig.k.At(c.at, "stop round", [&] { rig.r.round.Stop(); });
        rig.k.RunUntil(INT64_MAX);

        // The round is what was heard: the character being heard completed, nothing after it
        // was keyed, and no count of a withdrawn step was shown.
        const std::u32string round = kGroups.substr(0, c.characters);
        ASSERT_TRUE(rig.r.ended.has_value());
        EXPECT_EQ(*rig.r.ended, round);
        EXPECT_EQ(Tones(rig.k.timeline).size(), ElementCount(round));
        EXPECT_EQ(rig.r.progress, UpTo(c.characters));
        // The result comes after the count of the last character heard, never before it.
        EXPECT_GE(rig.r.endedAt, rig.r.progressAt.back());
        EXPECT_FALSE(rig.r.round.Playing());
        EXPECT_TRUE(rig.k.panel.fieldsEnabled);
        EXPECT_FALSE(rig.r.t1.Enabled());
    }
}

TEST(CopyRound, AfterAStopTheNextRoundStartsFromItsLeadIn) {
    RoundRig rig;
    SetSpeeds(rig.k.panel);
    rig.k.At(0, "start round", [&] { rig.r.round.Start(kGroups); });
    rig.k.At(1400, "stop round", [&] { rig.r.round.Stop(); });
    rig.k.RunUntil(INT64_MAX);
    ASSERT_TRUE(rig.r.ended.has_value());
    rig.r.ended.reset();
    rig.r.progress.clear();
    const std::size_t tones = Tones(rig.k.timeline).size();
    rig.k.At(rig.k.clock.Now(), "start round", [&] { rig.r.round.Start(U"e "); });
    rig.k.RunUntil(INT64_MAX);
    EXPECT_EQ(rig.r.ended, std::u32string(U"e "));
    EXPECT_EQ(rig.r.progress, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(Tones(rig.k.timeline).size(), tones + 1);
}

TEST(CopyRound, AStartThatTheFieldsRefuseKeysNothing) {
    RoundRig rig;
    rig.k.panel.fields[Field::Edit2] = "x";
    EXPECT_THROW(rig.r.round.Start(kGroups), KeylarkError);
    EXPECT_FALSE(rig.r.round.Playing());
    rig.k.RunUntil(60000);
    EXPECT_TRUE(KeyedFrom(rig.k.timeline, 0).empty());
    EXPECT_FALSE(rig.r.ended.has_value());
}

TEST(CopyRound, ARoundThatGoesWhileTheMainWindowLivesLeavesNothingBehind) {
    // The round's window is closed in the middle of a round: its steps computed ahead, its
    // timers' events and its progress still waiting for their sound. The main window's input
    // then withdraws what is not yet heard and its own playback goes on alone.
    VirtualKeyer k{kEar};
    SetSpeeds(k.panel);
    k.Type(U"eeeeee");
    auto parts = std::make_unique<RoundParts>(k);
    k.At(0, "start round", [&] { parts->round.Start(kGroups); });
    k.RunUntil(2000);
    ASSERT_TRUE(parts->round.Playing());
    ASSERT_GT(k.steps.ProvisionalCount(), 0u);
    ASSERT_TRUE(k.clock.NextCue().has_value());
    EXPECT_GT(parts->progress.size(), 0u);
    parts.reset();  // what it was still to show would now write to freed memory

    const std::int64_t now = k.clock.Now();
    k.At(now, "hide display", [&] { k.sequencer.CheckBox2Click(); });
    k.At(now + 2000, "run", [&] { k.sequencer.Button1Click(); });
    k.RunUntil(INT64_MAX);
    EXPECT_EQ(k.timeline.Lines({"withdrawn"}).size(), 1u);
    std::size_t dots = 0;
    for (const auto& e : k.timeline.Entries()) {
        if (e.ms >= now + 2000 && e.what.rfind("dot ", 0) == 0) ++dots;
    }
    EXPECT_EQ(dots, 6u);
    EXPECT_FALSE(k.sequencer.Running);
}

}  // namespace
}  // namespace keylark
