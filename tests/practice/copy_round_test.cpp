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
#include "practice/koch_lessons.h"
#include "practice/round_timing.h"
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
    FakeElementOutput output{k.clock};
    std::vector<std::int32_t> progress;
    std::vector<std::int64_t> progressAt;  // real ms
    std::vector<std::int64_t> elapsedUs;   // as the progress reports it
    std::optional<std::u32string> ended;
    KeyedTiming timing;
    std::int64_t endedAt = -1;
    CopyRound round{k.heardPanel,
                    k.steps,
                    k.clock,
                    k.clock,
                    [this](std::int32_t keyed, std::int64_t elapsed) {
                        progress.push_back(keyed);
                        progressAt.push_back(k.clock.Now());
                        elapsedUs.push_back(elapsed);
                    },
                    [this](const CopyRound::Keyed& keyed) {
                        ended = keyed.text;
                        timing = keyed.timing;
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

// The character gap at SetSpeeds' spacing (10 wpm) [ms].
constexpr std::int64_t kCharGapMs = 300;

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
    // Progress from the lead-in to the last character, each shown when the character's step
    // begins to be heard: with the silence before its first tone (a blank with its space);
    // the character itself is shown nowhere.
    EXPECT_EQ(rig.r.progress, UpTo(kGroups.size()));
    const auto tones = Tones(rig.k.timeline);
    for (std::size_t i = 1; i < rig.r.progress.size(); ++i) {
        const std::int64_t at = rig.r.progressAt[i];
        const auto begun = static_cast<std::size_t>(
            std::count_if(tones.begin(), tones.end(), [at](const auto& t) { return t.ms <= at; }));
        const std::u32string before = kGroups.substr(0, i - 1);
        SCOPED_TRACE("progress " + std::to_string(i));
        EXPECT_EQ(begun, ElementCount(before));
        if (ElementCount(kGroups[i - 1]) > 0) {
            EXPECT_EQ(tones.at(begun).ms - at, kCharGapMs) << "shown with the character gap";
        }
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
    EXPECT_EQ(AccuracyText(s), "80.0%");
}

// What the harness's time line saw of a round: from the silence before its first character
// (the second wait: the first is the lead-in) to the end of its last sound, and the time its
// elements took [ms].
struct SeenOnTheTimeLine {
    std::int64_t keyedMs = 0;
    std::int64_t elementMs = 0;
};

SeenOnTheTimeLine Seen(const Timeline& timeline) {
    SeenOnTheTimeLine seen;
    std::int64_t first = -1, end = 0;
    int waits = 0;
    for (const std::string& line : KeyedFrom(timeline, 0)) {
        const std::int64_t at = std::stoll(line);
        const std::string what = line.substr(line.find(' ') + 1);  // "dot 50 600Hz", "wait 150"
        const std::int64_t ms = std::stoll(what.substr(what.find(' ') + 1));
        if (what.rfind("wait ", 0) == 0 && ++waits == 2) first = at;
        if (what.rfind("wait ", 0) != 0) seen.elementMs += ms;
        end = std::max(end, at + ms);
    }
    seen.keyedMs = end - first;
    return seen;
}

TEST(CopyRound, TellsTheSpeedsAsKeyedByTheParisStandard) {
    // "paris " is the standard's word: 50 units, 31 of them its elements. At 20 wpm the sound
    // card's dot is 50 ms (24 wpm by the standard), the speaker's 60 ms (20 wpm); the spacing
    // stretches the gaps; and after a blank the step timer's half character gap passes before
    // the next character's own gap begins, which slows the overall speed below the formulas'.
    const std::u32string paris = U"paris paris paris ";
    struct Case {
        const char* name;
        bool soundCard;
        const char* speed;
        const char* spacing;
        std::u32string text;
        double character, overall;  // [wpm]; overall < 0: from the time line seen
    } cases[] = {
        // 3 × 2 500 ms, and 75 ms after each of the first two blanks.
        {"sound card 20/20", true, "20", "20", paris, 24.0, 1.2e6 * 150 / 7'650'000},
        // 5 character gaps of 300 ms, a word gap of 400 and 31 units of 50 a word; 150 ms after
        // each of the first two blanks.
        {"sound card 20/10", true, "20", "10", paris, 24.0, 1.2e6 * 150 / 10'650'000},
        {"speaker 20", false, "20", "5", paris, 20.0, 1.2e6 * 150 / 9'180'000},
        // Dots of 83 ms (1000 / 12, truncated) and dashes of 250: 2 577 ms of elements a word.
        {"sound card 12/12", true, "12", "12", paris, 1.2e6 * 93 / 7'731'000, -1},
        // A dot is shorter than the step timer's half character gap: the rest of its countdown
        // is heard as silence too.
        {"e at 20/20", true, "20", "20", U"eeeee eeeee ", 24.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundRig rig;
        rig.k.panel.soundCard = c.soundCard;
        rig.k.panel.fields[Field::Edit1] = "600";
        rig.k.panel.fields[Field::Edit2] = c.speed;
        rig.k.panel.fields[Field::Edit3] = c.spacing;
        rig.k.At(0, "start round", [&] { rig.r.round.Start(c.text); });
        rig.k.RunUntil(INT64_MAX);
        ASSERT_EQ(rig.r.ended, c.text);
        const SeenOnTheTimeLine seen = Seen(rig.k.timeline);
        EXPECT_EQ(rig.r.timing.keyedUs, seen.keyedMs * 1000);
        EXPECT_EQ(rig.r.timing.elementUs, seen.elementMs * 1000);
        const ParisSpeeds speeds = SpeedsAsKeyed(*rig.r.ended, rig.r.timing);
        EXPECT_NEAR(speeds.character, c.character, 0.01);
        if (c.overall > 0) {
            EXPECT_NEAR(speeds.overall, c.overall, 0.01);
        } else {
            // 50 units a word: the text's units over its time on the time line.
            const double units = c.text[0] == U'p' ? 150 : 2 * (5 * 4 + 4);
            EXPECT_NEAR(speeds.overall, 1.2e6 * units / (1000.0 * seen.keyedMs), 0.01);
            EXPECT_LT(speeds.overall, speeds.character);
        }
    }
}

TEST(CopyRound, ARoundOfNMinutesKeysNMinutesOfSound) {
    struct Case {
        const char* name;
        bool soundCard;
        const char* speed;
        const char* spacing;
        int minutes;
    } cases[] = {
        {"sound card 20/10, 1 minute", true, "20", "10", 1},
        {"speaker 20, 1 minute", false, "20", "20", 1},
        {"sound card 5/5, 2 minutes", true, "5", "5", 2},
        {"sound card 40/40, 1 minute", true, "40", "40", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundRig rig;
        rig.k.panel.soundCard = c.soundCard;
        rig.k.panel.fields[Field::Edit1] = "600";
        rig.k.panel.fields[Field::Edit2] = c.speed;
        rig.k.panel.fields[Field::Edit3] = c.spacing;
        EngineRandom random(11);
        const std::u32string groups =
            MakeCopyGroups(KochCharacters(kKochLessons), kMostCopyGroups, random);
        const std::int64_t lengthUs = std::int64_t{c.minutes} * 60'000'000;
        rig.k.At(0, "start round", [&] { rig.r.round.Start(groups, lengthUs); });
        rig.k.RunUntil(INT64_MAX);
        ASSERT_TRUE(rig.r.ended.has_value());
        const std::u32string& keyed = *rig.r.ended;
        // Whole groups, fewer than were given; the round is what the time line keyed.
        ASSERT_LT(keyed.size(), groups.size());
        EXPECT_EQ(keyed, groups.substr(0, keyed.size()));
        EXPECT_EQ(keyed.size() % (kCopyGroupLength + 1), 0u);
        EXPECT_EQ(rig.r.round.Groups(), keyed);
        const SeenOnTheTimeLine seen = Seen(rig.k.timeline);
        EXPECT_EQ(rig.r.timing.keyedUs, seen.keyedMs * 1000);
        const auto groupCount = static_cast<std::int64_t>(keyed.size()) / (kCopyGroupLength + 1);
        const std::int64_t groupMs = seen.keyedMs / groupCount;
        EXPECT_LE(std::abs(seen.keyedMs - lengthUs / 1000), groupMs)
            << seen.keyedMs << " ms in " << groupCount << " groups";
        // The progress tells the time as keyed.
        EXPECT_LE(rig.r.elapsedUs.back(), rig.r.timing.keyedUs);
        EXPECT_GT(rig.r.elapsedUs.back(), rig.r.timing.keyedUs - groupMs * 1000);
    }
}

// When the characters of an undisturbed round are heard, and when its last progress is shown.
struct Heard {
    std::vector<std::int64_t> onsets;  // of each character's first tone; -1 for a blank
    std::vector<std::int64_t> ends;    // of its last tone
    std::int64_t lastProgressAt;

    // Characters from the first heard whole when input lands at `at`: those whose step has
    // begun to be heard by then (with the character gap before the first tone).
    std::size_t HeardAt(std::int64_t at) const {
        std::size_t n = 0;
        while (n < onsets.size() && onsets[n] >= 0 && onsets[n] - kCharGapMs <= at) ++n;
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
    // The third character's step begins with its character gap.
    const std::int64_t third = heard.onsets.at(2) - kCharGapMs;
    const std::int64_t thirdEnd = heard.ends.at(2);
    struct Case {
        const char* where;
        std::int64_t at;
        std::size_t characters;  // the round that results: the first so many characters
    };
    const Case cases[] = {
        {"inside the second character, the third already computed", third - 200, 2},
        {"inside the lead, 140 ms before the third", third - 140, 2},
        {"5 ms before the third", third - 5, 2},
        {"5 ms into the third's character gap", third + 5, 3},
        {"5 ms into the third's first tone", heard.onsets.at(2) + 5, 3},
        {"10 ms before the end of the third", thirdEnd - 10, 3},
        {"10 ms after the third: the fourth's character gap", thirdEnd + 10, 4},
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
    // On to a moment where a step computed ahead still waits to be heard.
    std::int64_t t = 2000;
    k.RunUntil(t);
    while (!k.clock.NextCue().has_value() && t < 4000) k.RunUntil(t += 10);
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
