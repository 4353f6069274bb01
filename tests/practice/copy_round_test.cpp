// A copy round on the virtual clock: keyed by the program's sequencer, timer rules and step rules
// over the round's groups, with the main window's settings.

#include "practice/copy_round.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "keying/keylark_error.h"
#include "practice/copy_score.h"
#include "tests/keying/virtual_harness.h"

namespace keylark {
namespace {

using testing::FakeElementOutput;
using testing::VirtualKeyer;
using testing::VirtualTimer;
using Lines = std::vector<std::string>;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

const Lines kKeyed = {"wait", "dot", "dash", "gap", "speak"};

// The main window's engine on the virtual clock (its panel the main window's settings) and a
// copy round beside it, on the same step rules and clock.
struct RoundRig {
    RoundRig() {
        round.Bind(sequencer);
        k.moreTimers = {&t1, &t2, &t3, &t4};
    }
    // The keyed entries from `from` on, at times measured from `from`.
    Lines KeyedFrom(std::int64_t from) const {
        Lines out;
        for (const auto& e : k.timeline.Entries()) {
            const std::string kind = e.what.substr(0, e.what.find(' '));
            if (e.ms < from || std::find(kKeyed.begin(), kKeyed.end(), kind) == kKeyed.end()) {
                continue;
            }
            out.push_back(std::to_string(e.ms - from) + " " + e.what);
        }
        return out;
    }

    VirtualKeyer k;
    FakeElementOutput output{k.timeline, k.clock};
    std::vector<std::int32_t> progress;
    std::optional<std::u32string> ended;
    CopyRound round{k.panel,
                    [this](std::int32_t keyed, std::int32_t) { progress.push_back(keyed); },
                    [this](const std::u32string& keyed) { ended = keyed; }};
    VirtualTimer t1{"RoundTimer1", 30, k.clock, k.steps, [this] { round.Timer1Timer(); }};
    VirtualTimer t2{"RoundTimer2", 30, k.clock, k.steps, [this] { round.Timer2Timer(); }};
    VirtualTimer t3{"RoundTimer3", 60, k.clock, k.steps, [this] { round.Timer3Timer(); }};
    VirtualTimer t4{"RoundTimer4", 1000, k.clock, k.steps, [this] { round.Timer4Timer(); }};
    PlaybackSequencer sequencer{round.Ports(t1, t2, t3, t4, output, k.clock)};
};

const std::u32string kGroups = U"kmkmk m.=,5 ";

void SetSpeeds(testing::FakePanel& panel) {
    panel.fields[Field::Edit1] = "600";
    panel.fields[Field::Edit2] = "20";
    panel.fields[Field::Edit3] = "10";
}

TEST(CopyRound, KeysTheGroupsAsTheEngineKeysThemInTheMainWindow) {
    // The main window's own run of the same text, from a fresh window.
    VirtualKeyer main;
    SetSpeeds(main.panel);
    main.Type(kGroups);
    const std::int64_t mainStart = main.clock.Now();
    main.At(mainStart, "run", [&] { main.sequencer.Button1Click(); });
    main.RunUntil(60000);
    Lines expected;
    for (const auto& line : main.timeline.Lines(kKeyed)) {
        const std::int64_t at = std::stoll(line);
        if (at >= mainStart) {
            expected.push_back(std::to_string(at - mainStart) + line.substr(line.find(' ')));
        }
    }
    ASSERT_GT(expected.size(), 40u);

    // The round, with the main window's options all on: none of them applies to a round (no
    // speech, no repeat, no hidden text).
    RoundRig rig;
    SetSpeeds(rig.k.panel);
    for (Option o : {Option::CheckBox1, Option::CheckBox2, Option::CheckBox3, Option::CheckBox4,
                     Option::CheckBox5}) {
        rig.k.panel.checks[o] = true;
    }
    rig.k.At(100, "start round", [&] { rig.round.Start(kGroups); });
    rig.k.RunUntil(1000);
    EXPECT_TRUE(rig.round.Playing());
    EXPECT_FALSE(rig.k.panel.fieldsEnabled) << "the main window's speed fields are locked";
    rig.k.RunUntil(60000);

    EXPECT_EQ(rig.KeyedFrom(100), expected);
    EXPECT_FALSE(rig.round.Playing());
    ASSERT_TRUE(rig.ended.has_value());
    EXPECT_EQ(*rig.ended, kGroups);
    EXPECT_TRUE(rig.k.panel.fieldsEnabled);
    // Progress from the lead-in to the last character; the character itself is shown nowhere.
    std::vector<std::int32_t> steps;
    for (std::int32_t i = 0; i <= static_cast<std::int32_t>(kGroups.size()); ++i) {
        steps.push_back(i);
    }
    EXPECT_EQ(rig.progress, steps);
    EXPECT_TRUE(rig.k.panel.panel2Caption.empty());
    EXPECT_TRUE(rig.k.panel.edit6.empty());
}

TEST(CopyRound, TheScoreOfAScriptedCopy) {
    RoundRig rig;
    rig.k.At(0, "start round", [&] { rig.round.Start(U"kmkmk mmkkm "); });
    rig.k.RunUntil(60000);
    ASSERT_TRUE(rig.ended.has_value());
    const CopyScore s = ScoreCopy(AlignCopy(*rig.ended, U"KMKKK mmkm"));
    EXPECT_EQ(s.sent, 10);
    EXPECT_EQ(s.correct, 8);
    EXPECT_EQ(AccuracyText(s.accuracy), "80.0 %");
}

TEST(CopyRound, AStoppedRoundIsWhatHadBeenKeyed) {
    RoundRig rig;
    SetSpeeds(rig.k.panel);
    rig.k.At(0, "start round", [&] { rig.round.Start(kGroups); });
    // At 20 wpm, spacing 10: the lead-in step ends at 300 ms, the "k" step runs 450..1200 (300 ms
    // of gap, 450 of tones and element gaps) and the "m" step 1200..1850: the stop at 1400 comes
    // in the gap before the "m", which is keyed whole.
    std::int64_t stoppedAt = -1;
    rig.k.At(1400, "stop round", [&] {
        stoppedAt = rig.k.clock.Now();
        rig.round.Stop();
    });
    rig.k.RunUntil(60000);
    ASSERT_TRUE(rig.ended.has_value());
    ASSERT_GE(stoppedAt, 1400);
    // The character that was sounding completed; nothing after it was keyed.
    const std::int32_t characters = rig.progress.back();
    EXPECT_EQ(*rig.ended, kGroups.substr(0, static_cast<std::size_t>(characters)));
    EXPECT_EQ(characters, 2);
    for (const auto& line : rig.KeyedFrom(stoppedAt)) {
        ADD_FAILURE() << "keyed after the stop: " << line;
    }
    EXPECT_FALSE(rig.round.Playing());
    EXPECT_TRUE(rig.k.panel.fieldsEnabled);

    // The next round starts from its lead-in again.
    rig.ended.reset();
    rig.progress.clear();
    rig.k.At(rig.k.clock.Now(), "start round", [&] { rig.round.Start(U"e "); });
    rig.k.RunUntil(120000);
    EXPECT_EQ(rig.ended, std::u32string(U"e "));
    EXPECT_EQ(rig.progress, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(CopyRound, AStartThatTheFieldsRefuseKeysNothing) {
    RoundRig rig;
    rig.k.panel.fields[Field::Edit2] = "x";
    EXPECT_THROW(rig.round.Start(kGroups), KeylarkError);
    EXPECT_FALSE(rig.round.Playing());
    rig.k.RunUntil(60000);
    EXPECT_TRUE(rig.KeyedFrom(0).empty());
    EXPECT_FALSE(rig.ended.has_value());
}

}  // namespace
}  // namespace keylark
