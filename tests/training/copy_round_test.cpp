// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// A copy round on the virtual clock: keyed by the program's sequencer, timer rules and step rules
// over the round's groups, with the main window's settings, on the main window's step rules and
// on its sound output: the audio output (its time line and stream feeder) on a recording device
// in virtual time, 150 ms ahead of what is heard. What was heard is read from the recording and
// held against the engine without a lead (the keying harness, where a sound placed at ms t is
// heard at ms t), whose time line shows every wait.

#include "training/copy_round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keying/code_table.h"
#include "keying/driven_timer.h"
#include "keying/keylark_error.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/window_rig.h"
#include "training/copy_score.h"
#include "training/koch_lessons.h"
#include "training/round_timing.h"

namespace keylark {
namespace {

using testing::FakeElementOutput;
using testing::HeardSound;
using testing::Timeline;
using testing::VirtualKeyer;
using testing::VirtualTimer;
using testing::WindowRig;
using Lines = std::vector<std::string>;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

constexpr std::int64_t kNever = INT64_MAX;
// The recording places a sound to the sample; the engine's waits are whole milliseconds.
constexpr std::int64_t kSampleUs = 100;

const Lines kKeyed = {"wait", "dot", "dash", "gap", "speak"};

bool IsTone(const std::string& what) {
    return what.rfind("dot ", 0) == 0 || what.rfind("dash ", 0) == 0;
}

// The keyed entries of the engine without a lead from ms `from` on, at times measured from
// `from`.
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

// The tones the engine without a lead keyed: a tone placed at ms t is heard at ms t.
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

void SetSpeeds(testing::FakePanel& panel, bool soundCard, const char* speed, const char* spacing) {
    panel.soundCard = soundCard;
    panel.fields[Field::Edit1] = "600";
    panel.fields[Field::Edit2] = speed;
    panel.fields[Field::Edit3] = spacing;
}

// 20/10 wpm on the sound card.
void SetSpeeds(testing::FakePanel& panel) {
    SetSpeeds(panel, true, "20", "10");
}

// The character gap at SetSpeeds' spacing (10 wpm) [ms].
constexpr std::int64_t kCharGapMs = 300;

std::vector<std::int32_t> UpTo(std::size_t n) {
    std::vector<std::int32_t> steps;
    for (std::size_t i = 0; i <= n; ++i) steps.push_back(static_cast<std::int32_t>(i));
    return steps;
}

// What a round reported, and when [real µs from the start, or ms on the harness].
struct Reported {
    std::vector<std::int32_t> progress;
    std::vector<std::int64_t> progressAt;
    std::vector<std::int64_t> elapsedUs;  // as the progress reports it
    std::optional<std::u32string> ended;
    KeyedTiming timing;
    std::int64_t endedAt = -1;
};

// A copy round's window beside the main window on the program's sound: the round, its timers
// and its sequencer on the main window's step rules, time line and element output, its buttons
// run as the window runs its handlers.
struct RoundOnSound : Reported {
    explicit RoundOnSound(WindowRig& window) : w(window) {
        round.Bind(sequencer);
        w.moreTimers.insert(w.moreTimers.end(), {&t1, &t2, &t3, &t4});
    }
    ~RoundOnSound() {
        std::erase_if(w.moreTimers, [this](const DrivenTimer* t) {
            return t == &t1 || t == &t2 || t == &t3 || t == &t4;
        });
    }
    RoundOnSound(const RoundOnSound&) = delete;
    RoundOnSound& operator=(const RoundOnSound&) = delete;

    void StartAt(std::int64_t atUs, const std::u32string& groups, std::int64_t lengthUs = 0) {
        w.At(atUs, [this, groups, lengthUs] {
            w.steps.RunHandler([&] { round.Start(groups, lengthUs); });
        });
    }
    void StopAt(std::int64_t atUs) {
        w.At(atUs, [this] { w.steps.RunHandler([this] { round.Stop(); }); });
    }

    WindowRig& w;
    CopyRound round{w.heardPanel,
                    w.steps,
                    w.audio,
                    w.audio,
                    [this](std::int32_t keyed, std::int64_t elapsed) {
                        progress.push_back(keyed);
                        progressAt.push_back(w.Now());
                        elapsedUs.push_back(elapsed);
                    },
                    [this](const CopyRound::Keyed& keyed) {
                        ended = keyed.text;
                        timing = keyed.timing;
                        endedAt = w.Now();
                    }};
    DrivenTimer t1{w.audio, w.steps, [this] { round.Timer1Timer(); }, 30};
    DrivenTimer t2{w.audio, w.steps, [this] { round.Timer2Timer(); }, 30};
    DrivenTimer t3{w.audio, w.steps, [this] { round.Timer3Timer(); }, 60};
    DrivenTimer t4{w.audio, w.steps, [this] { round.Timer4Timer(); }, 1000};
    PlaybackSequencer sequencer{round.Ports(t1, t2, t3, t4, w.output, w.audio)};
};

struct SoundRig {
    WindowRig w;
    RoundOnSound r{w};
};

// The same round on the engine without a lead.
struct RoundOnModel : Reported {
    RoundOnModel() {
        // Its displays and end are written when heard, as on the sound.
        k.steps.SetHeardLine(&k.clock);
        round.Bind(sequencer);
        k.moreTimers.insert(k.moreTimers.end(), {&t1, &t2, &t3, &t4});
    }

    VirtualKeyer k;
    FakeElementOutput output{k.clock};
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

// What was heard is what the engine without a lead keyed, each sound where it placed it (from
// the first, which the lead puts later). Returns how much later [µs].
std::int64_t ExpectHeardAsKeyed(const std::vector<HeardSound>& heard, const Timeline& model) {
    const auto tones = Tones(model);
    EXPECT_EQ(heard.size(), tones.size());
    if (heard.empty() || tones.empty()) return 0;
    const std::int64_t laterUs = heard[0].us - tones[0].ms * 1000;
    for (std::size_t i = 0; i < std::min(heard.size(), tones.size()); ++i) {
        SCOPED_TRACE("sound " + std::to_string(i) + ": " + tones[i].what);
        const std::string& what = tones[i].what;
        EXPECT_EQ(heard[i].kind, what.substr(0, what.find(' ')));
        const std::int64_t lengthMs = std::stoll(what.substr(what.find(' ') + 1));
        EXPECT_LE(std::abs(heard[i].us - laterUs - tones[i].ms * 1000), kSampleUs);
        EXPECT_LE(std::abs(heard[i].endUs - laterUs - (tones[i].ms + lengthMs) * 1000), kSampleUs);
    }
    return laterUs;
}

const std::u32string kGroups = U"kmkmk m.=,5 ";

TEST(CopyRound, KeysTheGroupsAsTheEngineKeysThemInTheMainWindow) {
    // The main window's own run of the same text, from a fresh window, on the same sound.
    WindowRig main;
    SetSpeeds(main.panel);
    main.Type(kGroups);
    main.Run(0);
    main.RunUntil(kNever);
    const std::vector<HeardSound> expected = main.Heard();
    ASSERT_EQ(expected.size(), ElementCount(kGroups));

    // The round, with the main window's options all on: none of them applies to a round (no
    // speech, no repeat, no hidden text).
    constexpr std::int64_t kStartUs = 100'000;
    SoundRig rig;
    SetSpeeds(rig.w.panel);
    for (Option o : {Option::CheckBox1, Option::CheckBox2, Option::CheckBox3, Option::CheckBox4,
                     Option::CheckBox5}) {
        rig.w.panel.checks[o] = true;
    }
    rig.r.StartAt(kStartUs, kGroups);
    rig.w.RunUntil(1'000'000);
    EXPECT_TRUE(rig.r.round.Playing());
    EXPECT_FALSE(rig.w.panel.fieldsEnabled) << "the main window's speed fields are locked";
    rig.w.RunUntil(kNever);

    const std::vector<HeardSound> heard = rig.w.Heard(&rig.r.sequencer);
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE("sound " + std::to_string(i));
        EXPECT_EQ(heard[i].kind, expected[i].kind);
        EXPECT_LE(std::abs(heard[i].us - kStartUs - expected[i].us), kSampleUs);
        EXPECT_LE(std::abs(heard[i].endUs - kStartUs - expected[i].endUs), kSampleUs);
    }
    EXPECT_FALSE(rig.r.round.Playing());
    ASSERT_TRUE(rig.r.ended.has_value());
    EXPECT_EQ(*rig.r.ended, kGroups);
    EXPECT_TRUE(rig.w.panel.fieldsEnabled);
    // Progress from the lead-in to the last character, each shown when the character's step
    // begins to be heard: with the silence before its first tone (a blank with its space);
    // the character itself is shown nowhere.
    EXPECT_EQ(rig.r.progress, UpTo(kGroups.size()));
    for (std::size_t i = 1; i < rig.r.progress.size(); ++i) {
        const std::int64_t at = rig.r.progressAt[i];
        const auto begun = static_cast<std::size_t>(std::count_if(
            heard.begin(), heard.end(), [at](const HeardSound& h) { return h.us <= at; }));
        const std::u32string before = kGroups.substr(0, i - 1);
        SCOPED_TRACE("progress " + std::to_string(i));
        EXPECT_EQ(begun, ElementCount(before));
        if (ElementCount(kGroups[i - 1]) > 0) {
            EXPECT_LE(std::abs(heard.at(begun).us - at - kCharGapMs * 1000), kSampleUs)
                << "shown with the character gap";
        }
    }
    // The round ends when the moment of its end is heard: one step interval after the last
    // character's space, as the engine without a lead keys it.
    RoundOnModel model;
    SetSpeeds(model.k.panel);
    model.k.At(kStartUs / 1000, "start round", [&] { model.round.Start(kGroups); });
    model.k.RunUntil(kNever);
    const std::int64_t laterUs = ExpectHeardAsKeyed(heard, model.k.timeline);
    const std::string last = KeyedFrom(model.k.timeline, 0).back();
    const std::int64_t keyedUntil = std::stoll(last) + std::stoll(last.substr(last.rfind(' ') + 1));
    EXPECT_EQ(last.substr(last.find(' ') + 1, 5), "wait ");
    EXPECT_EQ(model.endedAt, keyedUntil + model.t2.Interval());
    EXPECT_LE(std::abs(rig.r.endedAt - laterUs - model.endedAt * 1000), kSampleUs);
    EXPECT_TRUE(rig.w.panel.panel2Caption.empty());
    EXPECT_TRUE(rig.w.panel.edit6.empty());
}

TEST(CopyRound, TheScoreOfAScriptedCopy) {
    SoundRig rig;
    rig.r.StartAt(0, U"kmkmk mmkkm ");
    rig.w.RunUntil(kNever);
    ASSERT_TRUE(rig.r.ended.has_value());
    const CopyScore s = ScoreCopy(AlignCopy(*rig.r.ended, U"KMKKK mmkm"));
    EXPECT_EQ(s.sent, 10);
    EXPECT_EQ(s.correct, 8);
    EXPECT_EQ(AccuracyText(s), "80.0%");
}

// What the time line of the engine without a lead saw of a round: from the silence before its
// first character (the second wait: the first is the lead-in) to the end of its last sound, and
// the time its elements took [ms].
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

// The round on the program's sound and on the engine without a lead, with the same settings.
struct BothRounds {
    BothRounds(bool soundCard, const char* speed, const char* spacing, const std::u32string& groups,
               std::int64_t lengthUs = 0) {
        SetSpeeds(sound.w.panel, soundCard, speed, spacing);
        SetSpeeds(model.k.panel, soundCard, speed, spacing);
        sound.r.StartAt(0, groups, lengthUs);
        model.k.At(0, "start round",
                   [this, groups, lengthUs] { model.round.Start(groups, lengthUs); });
        sound.w.RunUntil(kNever);
        model.k.RunUntil(kNever);
    }
    SoundRig sound;
    RoundOnModel model;
};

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
        BothRounds both(c.soundCard, c.speed, c.spacing, c.text);
        const RoundOnSound& r = both.sound.r;
        ASSERT_EQ(r.ended, c.text);
        ExpectHeardAsKeyed(both.sound.w.Heard(&r.sequencer), both.model.k.timeline);
        const SeenOnTheTimeLine seen = Seen(both.model.k.timeline);
        EXPECT_EQ(r.timing.keyedUs, seen.keyedMs * 1000);
        EXPECT_EQ(r.timing.elementUs, seen.elementMs * 1000);
        const ParisSpeeds speeds = SpeedsAsKeyed(*r.ended, r.timing);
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
        EngineRandom random(11);
        const std::u32string groups =
            MakeCopyGroups(KochCharacters(kKochLessons), kMostCopyGroups, random);
        const std::int64_t lengthUs = std::int64_t{c.minutes} * 60'000'000;
        BothRounds both(c.soundCard, c.speed, c.spacing, groups, lengthUs);
        const RoundOnSound& r = both.sound.r;
        ASSERT_TRUE(r.ended.has_value());
        const std::u32string& keyed = *r.ended;
        // Whole groups, fewer than were given; the round is what was heard.
        ASSERT_LT(keyed.size(), groups.size());
        EXPECT_EQ(keyed, groups.substr(0, keyed.size()));
        EXPECT_EQ(keyed.size() % (kCopyGroupLength + 1), 0u);
        EXPECT_EQ(r.round.Groups(), keyed);
        EXPECT_EQ(both.model.ended, keyed);
        const std::vector<HeardSound> heard = both.sound.w.Heard(&r.sequencer);
        ExpectHeardAsKeyed(heard, both.model.k.timeline);
        const SeenOnTheTimeLine seen = Seen(both.model.k.timeline);
        EXPECT_EQ(r.timing.keyedUs, seen.keyedMs * 1000);
        const auto groupCount = static_cast<std::int64_t>(keyed.size()) / (kCopyGroupLength + 1);
        const std::int64_t groupMs = seen.keyedMs / groupCount;
        EXPECT_LE(std::abs(seen.keyedMs - lengthUs / 1000), groupMs)
            << seen.keyedMs << " ms in " << groupCount << " groups";
        // N minutes of sound in the recording: from the first tone to the end of the last.
        ASSERT_FALSE(heard.empty());
        EXPECT_LE(std::abs(heard.back().endUs - heard.front().us - lengthUs), groupMs * 1000);
        // The progress tells the time as keyed.
        EXPECT_LE(r.elapsedUs.back(), r.timing.keyedUs);
        EXPECT_GT(r.elapsedUs.back(), r.timing.keyedUs - groupMs * 1000);
    }
}

// When the characters of an undisturbed round are heard, and when its last progress is shown
// [real µs from the start].
struct Heard {
    std::vector<std::int64_t> onsets;  // of each character's first tone; -1 for a blank
    std::vector<std::int64_t> ends;    // of its last tone
    std::int64_t lastProgressAt;

    // Characters from the first heard whole when input lands at `at`: those whose step has
    // begun to be heard by then (with the character gap before the first tone).
    std::size_t HeardAt(std::int64_t at) const {
        std::size_t n = 0;
        while (n < onsets.size() && onsets[n] >= 0 && onsets[n] - kCharGapMs * 1000 <= at) ++n;
        return n;
    }
};

Heard Undisturbed() {
    SoundRig rig;
    SetSpeeds(rig.w.panel);
    rig.r.StartAt(0, kGroups);
    rig.w.RunUntil(kNever);
    const std::vector<HeardSound> tones = rig.w.Heard(&rig.r.sequencer);
    Heard heard;
    std::size_t next = 0;
    for (const char32_t c : kGroups) {
        const std::size_t n = ElementCount(c);
        if (n == 0) {
            heard.onsets.push_back(-1);
            heard.ends.push_back(-1);
            continue;
        }
        heard.onsets.push_back(tones.at(next).us);
        heard.ends.push_back(tones.at(next + n - 1).endUs);
        next += n;
    }
    heard.lastProgressAt = rig.r.progressAt.back();
    return heard;
}

TEST(CopyRound, AStopEndsTheRoundWhereTheEarIs) {
    const Heard heard = Undisturbed();
    // The third character's step begins with its character gap.
    const std::int64_t third = heard.onsets.at(2) - kCharGapMs * 1000;
    const std::int64_t thirdEnd = heard.ends.at(2);
    struct Case {
        const char* where;
        std::int64_t at;               // [µs]
        std::size_t characters;        // the round that results: the first so many characters
        std::int64_t paintLateUs = 0;  // the displays are painted this late (a busy loop)
    };
    const Case cases[] = {
        {"inside the second character, the third already computed", third - 200'000, 2},
        {"inside the lead, 140 ms before the third", third - 140'000, 2},
        {"5 ms before the third", third - 5'000, 2},
        {"5 ms into the third's character gap", third + 5'000, 3},
        {"5 ms into the third's character gap, its count not yet painted", third + 5'000, 3,
         20'000},
        {"5 ms into the third's first tone", heard.onsets.at(2) + 5'000, 3},
        {"10 ms before the end of the third", thirdEnd - 10'000, 3},
        {"10 ms after the third: the fourth's character gap", thirdEnd + 10'000, 4},
        {"after the last character, before the round's end is heard", heard.lastProgressAt + 20'000,
         kGroups.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.characters < kGroups.size()) {
            ASSERT_EQ(heard.HeardAt(c.at), c.characters);
        }
        SoundRig rig;
        SetSpeeds(rig.w.panel);
        rig.w.cueLateUs = c.paintLateUs;
        rig.r.StartAt(0, kGroups);
        rig.r.StopAt(c.at);
        rig.w.RunUntil(kNever);

        // The round is what was heard: the character being heard completed, nothing after it
        // was heard, and no count of a withdrawn step was shown.
        const std::u32string round = kGroups.substr(0, c.characters);
        ASSERT_TRUE(rig.r.ended.has_value());
        EXPECT_EQ(*rig.r.ended, round);
        const std::vector<HeardSound> tones = rig.w.Heard(&rig.r.sequencer);
        ASSERT_EQ(tones.size(), ElementCount(round));
        if (!tones.empty() && ElementCount(round.back()) > 0) {
            EXPECT_EQ(tones.back().endUs, heard.ends.at(round.size() - 1))
                << "the character being heard plays to its end";
        }
        EXPECT_EQ(rig.r.progress, UpTo(c.characters));
        // The result comes after the count of the last character heard, never before it.
        EXPECT_GE(rig.r.endedAt, rig.r.progressAt.back());
        EXPECT_FALSE(rig.r.round.Playing());
        EXPECT_TRUE(rig.w.panel.fieldsEnabled);
        EXPECT_FALSE(rig.r.t1.Enabled());
    }
}

TEST(CopyRound, InputInTheMainWindowLeavesTheRoundAsItWouldHaveBeenHeard) {
    // A click in the main window while a round plays is input on the same time line: the round's
    // step computed ahead is withdrawn and keyed again where it was, so what is heard keeps its
    // rhythm to the sample.
    SoundRig undisturbed;
    SetSpeeds(undisturbed.w.panel);
    undisturbed.r.StartAt(0, kGroups);
    undisturbed.w.RunUntil(kNever);
    const std::vector<HeardSound> expected = undisturbed.w.Heard(&undisturbed.r.sequencer);
    const std::int64_t third = expected.at(ElementCount(U"km")).us - kCharGapMs * 1000;
    for (const std::int64_t at : {third - 200'000, third - 100'000, third - 5'000}) {
        SCOPED_TRACE("input " + std::to_string(third - at) + " µs before the third's step");
        SoundRig rig;
        SetSpeeds(rig.w.panel);
        rig.r.StartAt(0, kGroups);
        rig.w.Handle(at, &PlaybackSequencer::CheckBox2Click);
        rig.w.RunUntil(kNever);
        const std::vector<HeardSound> heard = rig.w.Heard(&rig.r.sequencer);
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].us, expected[i].us) << "sound " << i;
            EXPECT_EQ(heard[i].endUs, expected[i].endUs) << "sound " << i;
        }
        EXPECT_EQ(rig.r.ended, kGroups);
        EXPECT_EQ(rig.r.progress, UpTo(kGroups.size()));
        EXPECT_EQ(rig.r.endedAt, undisturbed.r.endedAt);
    }
}

TEST(CopyRound, AfterAStopTheNextRoundStartsFromItsLeadIn) {
    SoundRig rig;
    SetSpeeds(rig.w.panel);
    rig.r.StartAt(0, kGroups);
    rig.r.StopAt(1'400'000);
    rig.w.RunUntil(kNever);
    ASSERT_TRUE(rig.r.ended.has_value());
    rig.r.ended.reset();
    rig.r.progress.clear();
    const std::vector<HeardSound> before = rig.w.Heard(&rig.r.sequencer);
    const std::int64_t restart = rig.w.Now();
    rig.r.StartAt(restart, U"e ");
    rig.w.RunUntil(kNever);
    EXPECT_EQ(rig.r.ended, std::u32string(U"e "));
    EXPECT_EQ(rig.r.progress, (std::vector<std::int32_t>{0, 1, 2}));
    const std::vector<HeardSound> heard = rig.w.Heard(&rig.r.sequencer);
    ASSERT_EQ(heard.size(), before.size() + 1);
    // From its lead-in: the lead-in's character gap, then the e's.
    EXPECT_EQ(heard.back().kind, "dot");
    EXPECT_GE(heard.back().us - restart, 2 * kCharGapMs * 1000 - kSampleUs);
}

TEST(CopyRound, AStartThatTheFieldsRefuseKeysNothing) {
    SoundRig rig;
    rig.w.panel.fields[Field::Edit2] = "x";
    EXPECT_THROW(rig.r.round.Start(kGroups), KeylarkError);
    EXPECT_FALSE(rig.r.round.Playing());
    rig.w.RunUntil(60'000'000);
    EXPECT_TRUE(rig.w.Heard().empty());
    EXPECT_FALSE(rig.r.ended.has_value());
}

TEST(CopyRound, ARoundThatGoesWhileTheMainWindowLivesLeavesNothingBehind) {
    // The round's window is closed in the middle of a round: its steps computed ahead, its
    // timers' events and its progress still waiting for their sound. The main window's input
    // then withdraws what is not yet heard and its own playback goes on alone.
    WindowRig w;
    SetSpeeds(w.panel);
    w.Type(U"eeeeee");
    auto parts = std::make_unique<RoundOnSound>(w);
    parts->StartAt(0, kGroups);
    // On to a moment where a step computed ahead still waits to be heard.
    std::int64_t t = 2'000'000;
    w.RunUntil(t);
    while (w.steps.ProvisionalCount() == 0 && t < 4'000'000) w.RunUntil(t += 10'000);
    ASSERT_TRUE(parts->round.Playing());
    ASSERT_GT(w.steps.ProvisionalCount(), 0u);
    EXPECT_GT(parts->progress.size(), 0u);
    // The count of the character being heard: the step computed ahead is the next one's.
    const std::int32_t shown = parts->progress.back();
    ASSERT_GE(shown, 1);
    const std::int64_t now = w.Now();
    parts.reset();  // what it was still to show would now write to freed memory

    w.Handle(now, &PlaybackSequencer::CheckBox2Click);
    w.Run(now + 2'000'000);
    w.RunUntil(kNever);
    // The round's characters up to the one being heard, and then the main window's run alone.
    const std::vector<HeardSound> heard = w.Heard();
    std::size_t round = 0;
    Lines run;
    for (const HeardSound& h : heard) {
        if (h.us < now + 2'000'000) {
            ++round;
        } else {
            run.push_back(h.kind);
        }
    }
    EXPECT_EQ(round, ElementCount(kGroups.substr(0, static_cast<std::size_t>(shown))));
    EXPECT_EQ(run, Lines(6, "dot"));
    EXPECT_FALSE(w.sequencer.Running);
}

}  // namespace
}  // namespace keylark
