// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Copy practice's plain logic: the Koch lessons and a round's characters and groups, the
// alignment of sent and copied text, the score, and the results file.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "training/copy_alignment.h"
#include "training/copy_score.h"
#include "training/koch_lessons.h"
#include "training/round_results_csv.h"
#include "training/round_timing.h"

namespace keylark {
namespace {

// Plays back a fixed list of numbers, round and round.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<std::int32_t> script) : script_(std::move(script)) {}
    std::int32_t Below(std::int32_t n) override {
        const std::int32_t r = script_[next_++ % script_.size()];
        return r < n ? r : n - 1;
    }

  private:
    std::vector<std::int32_t> script_;
    std::size_t next_ = 0;
};

TEST(KochLessons, LessonNKeysTheFirstNPlusOneCharactersOfTheOrder) {
    EXPECT_EQ(kKochOrder.size(), 41u);
    EXPECT_EQ(kKochLessons, 40);
    EXPECT_EQ(KochCharacters(1), U"km");
    EXPECT_EQ(KochCharacters(2), U"kmu");
    EXPECT_EQ(KochCharacters(13), U"kmuresnaptlwi.");
    EXPECT_EQ(KochCharacters(40), std::u32string(kKochOrder));
    // Outside the lessons: the nearest one.
    EXPECT_EQ(KochCharacters(0), U"km");
    EXPECT_EQ(KochCharacters(99), std::u32string(kKochOrder));
}

TEST(RoundCharacters, EverySourceGivesKeyableLowercaseCharactersOnce) {
    struct Case {
        RoundSource source;
        int lesson;
        std::u32string fill;
        std::u32string expected;
    } cases[] = {
        {RoundSource::Koch, 2, U"", U"kmu"},
        // Capitals lowercased, repeats dropped, a blank, '&' and a character outside the code
        // table left out.
        {RoundSource::FillSet, 1, U"AbC b&\u4E2D a\n", U"abc"},
        {RoundSource::Letters, 1, U"", U"abcdefghijklmnopqrstuvwxyz"},
        {RoundSource::Digits, 1, U"", U"0123456789"},
        {RoundSource::LettersAndDigits, 1, U"", U"0123456789abcdefghijklmnopqrstuvwxyz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundCharacters(c.source, c.lesson, c.fill), c.expected) << ToUtf8(c.expected);
    }
    // "随机组合" draws '+' .. 'Y' lowercased; '<' and '>' are not in the code table.
    const std::u32string mix = RoundCharacters(RoundSource::Mix, 1, U"");
    EXPECT_EQ(mix.size(), 47u - 2u);
    EXPECT_EQ(mix.find_first_of(U"<>ABCZz"), std::u32string::npos);
    EXPECT_NE(mix.find(U'y'), std::u32string::npos);

    EXPECT_THROW(RoundCharacters(RoundSource::FillSet, 1, U""), KeylarkError);
    EXPECT_THROW(RoundCharacters(RoundSource::FillSet, 1, U"&& <>"), KeylarkError);
}

TEST(CopyGroups, GroupsOfFiveEachFollowedByABlank) {
    ScriptedRandom script({0, 1, 1, 0, 1});
    EXPECT_EQ(MakeCopyGroups(U"km", 2, script), U"kmmkm kmmkm ");

    EngineRandom random(7);
    const std::u32string text = MakeCopyGroups(U"kmu", 30, random);
    ASSERT_EQ(text.size(), 30u * 6u);
    std::set<char32_t> seen;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 6 == 5) {
            EXPECT_EQ(text[i], U' ');
        } else {
            seen.insert(text[i]);
        }
    }
    EXPECT_EQ(seen, (std::set<char32_t>{U'k', U'm', U'u'}));
}

TEST(CopyAlignment, TheCopyIsComparedFoldedWithBlanksFolded) {
    struct Case {
        std::u32string typed;
        std::u32string compared;
    } cases[] = {
        {U"  KM\t\n ek  \r\n", U"km ek"},
        {U" \n ", U""},
        // What a Chinese input method types: the full-width forms U+FF01..U+FF5E are their ASCII
        // characters, both ends of the range included; the ideographic full stop is a full stop
        // and the ideographic space a blank.
        {U"\uFF01\uFF5E", U"!~"},
        {U"\u3002\uFF0C\uFF1F\uFF0F\uFF1D", U".,?/="},
        {U"\uFF2B\uFF4D\uFF10\uFF19", U"km09"},
        {U"km\u3000\u3000ek", U"km ek"},
        // Just outside the range, and the other ideographic punctuation: as they are.
        {U"\uFF00\uFF5F\u3001", U"\uFF00\uFF5F\u3001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(NormalizeCopy(c.typed)), ToUtf8(c.compared)) << ToUtf8(c.typed);
    }
}

// One column per character: '=' a match, 'S' a substitution, '-' an omission, '+' an insertion;
// the rows show the sent and the copied text over the columns, '_' where one has nothing.
struct AlignmentCase {
    const char* name;
    std::u32string sent;
    std::u32string copied;
    std::string marks;
    std::u32string sentRow;
    std::u32string copiedRow;
};

std::string Marks(const std::vector<AlignedChar>& columns) {
    std::string marks;
    for (const AlignedChar& c : columns) {
        marks += c.mark == CopyMark::Match          ? '='
                 : c.mark == CopyMark::Substitution ? 'S'
                 : c.mark == CopyMark::Omission     ? '-'
                                                    : '+';
    }
    return marks;
}

// The sent row, or the copy as typed.
std::u32string Row(const std::vector<AlignedChar>& columns, bool sent) {
    std::u32string row;
    for (const AlignedChar& c : columns) {
        const char32_t ch = sent ? c.sent : c.typed;
        row += ch ? ch : U'_';
    }
    return row;
}

TEST(CopyAlignment, TableOfCases) {
    const AlignmentCase cases[] = {
        {"exact", U"kmkmk mmkkm ", U"KMKMK  mmkkm\n", "===========", U"kmkmk mmkkm",
         U"KMKMK mmkkm"},
        // Compared as their ASCII characters, shown as typed.
        {"full-width forms", U"k.m,= ?/", U"k\u3002m\uFF0C\uFF1D\u3000\uFF1F\uFF0F",
         "========", U"k.m,= ?/", U"k\u3002m\uFF0C\uFF1D \uFF1F\uFF0F"},
        {"a full-width substitution", U"k.m", U"k\uFF0Cm", "=S=", U"k.m", U"k\uFF0Cm"},
        // A group not copied is shown missed, with one of its blanks; the letters beside it
        // are not paired across it although that would cost no more edits.
        {"a missed group", U"kmkmk mkkmk kmmkm", U"kmkmk kmmkm",
         "=====------======", U"kmkmk mkkmk kmmkm", U"kmkmk______ kmmkm"},
        {"a missed first group", U"mkkmk kmkmk kmmkm", U"kmkmk kmmkm",
         "------===========", U"mkkmk kmkmk kmmkm", U"______kmkmk kmmkm"},
        {"a missed last group", U"kmkmk kmmkm mkkmk", U"kmkmk kmmkm", "===========------",
         U"kmkmk kmmkm mkkmk", U"kmkmk kmmkm______"},
        {"two groups missed", U"kmkmk mkkmk mmkkm kmmkm", U"kmkmk kmmkm",
         "=====------------======", U"kmkmk mkkmk mmkkm kmmkm", U"kmkmk____________ kmmkm"},
        {"a group copied twice", U"kmkmk kmmkm", U"kmkmk kmkmk kmmkm",
         "++++++===========", U"______kmkmk kmmkm", U"kmkmk kmkmk kmmkm"},
        // A character dropped inside a group stays where it was dropped.
        {"a dropped character", U"kmmkm mukmk", U"kmmkm mkmk", "=======-===", U"kmmkm mukmk",
         U"kmmkm m_kmk"},
        {"one substitution", U"kmkmk", U"kmkkk", "===S=", U"kmkmk", U"kmkkk"},
        {"omission", U"kmuek", U"kmek", "==-==", U"kmuek", U"km_ek"},
        {"insertion", U"kmu", U"kmxu", "==+=", U"km_u", U"kmxu"},
        {"a word boundary lost", U"abcde fghij", U"abcdefghij", "=====-=====", U"abcde fghij",
         U"abcde_fghij"},
        // A blank is never a substitute for a character: the boundary is lost and a character
        // inserted.
        {"a character for a blank", U"ab cd", U"abxcd", "==-+==", U"ab _cd", U"ab_xcd"},
        {"an extra boundary", U"abcd", U"ab cd", "==+==", U"ab_cd", U"ab cd"},
        {"an empty copy", U"km ek", U"", "-----", U"km ek", U"_____"},
        {"nothing sent", U"", U"km", "++", U"__", U"km"},
    };
    for (const AlignmentCase& c : cases) {
        const std::vector<AlignedChar> columns = AlignCopy(c.sent, c.copied);
        EXPECT_EQ(Marks(columns), c.marks) << c.name;
        EXPECT_EQ(ToUtf8(Row(columns, true)), ToUtf8(c.sentRow)) << c.name;
        EXPECT_EQ(ToUtf8(Row(columns, false)), ToUtf8(c.copiedRow)) << c.name;
    }
}

TEST(CopyAlignment, AHugeCopyIsAlignedOverItsFirstPartAndTheRestInserted) {
    const std::u32string copied(100000, U'x');
    const std::vector<AlignedChar> columns = AlignCopy(U"km", copied);
    ASSERT_EQ(columns.size(), copied.size());
    const CopyScore score = ScoreCopy(columns);
    EXPECT_EQ(score.substitutions, 2);
    EXPECT_EQ(score.insertions, 100000 - 2);
    EXPECT_EQ(score.accuracy, 0.0);
}

TEST(CopyAlignment, TheLargestRoundAgainstALongCopyIsAligned) {
    // The most groups a round keys against a copy of four times its length.
    EngineRandom random(3);
    const std::u32string all = KochCharacters(kKochLessons);
    const std::u32string sent = MakeCopyGroups(all, kMostCopyGroups, random);
    const std::u32string copied = MakeCopyGroups(all, 4 * kMostCopyGroups, random);
    const CopyScore score = ScoreCopy(AlignCopy(sent, copied));
    EXPECT_EQ(score.sent, kMostCopyGroups * kCopyGroupLength);
    EXPECT_EQ(score.correct + score.substitutions + score.omissions, score.sent);
    EXPECT_GT(score.insertions, 2 * score.sent);
    EXPECT_EQ(score.accuracy, 0.0);
}

TEST(CopyScore, AScriptedCopy) {
    // kmkmk / kmkkk: the fourth m copied as k; mmkkm / mmkm: one k not copied.
    const CopyScore s = ScoreCopy(AlignCopy(U"kmkmk mmkkm ", U"kmkkk mmkm"));
    EXPECT_EQ(s.sent, 10);
    EXPECT_EQ(s.correct, 8);
    EXPECT_EQ(s.substitutions, 1);
    EXPECT_EQ(s.omissions, 1);
    EXPECT_EQ(s.insertions, 0);
    EXPECT_EQ(s.boundariesLost, 0);
    EXPECT_DOUBLE_EQ(s.accuracy, 0.8);
    EXPECT_EQ(AccuracyText(s), "80.0%");
    EXPECT_EQ(s.perCharacter, (std::vector<CharacterScore>{{U'k', 5, 4}, {U'm', 5, 4}}));
    EXPECT_EQ(s.confused, (std::vector<ConfusedPair>{{U'm', U'k', 1}}));
}

TEST(CopyScore, InsertionsCostAndBoundariesDoNot) {
    struct Case {
        std::u32string sent, copied;
        double accuracy;
        int boundariesLost;
    } cases[] = {
        {U"km", U"kxm", 0.5, 0},
        {U"k", U"kxxxx", 0.0, 0},  // never below 0
        {U"abcde fghij", U"abcdefghij", 1.0, 1},
        {U"abcd", U"ab cd", 1.0, 0},
        {U"km ek", U"", 0.0, 1},
        {U"", U"", 0.0, 0},
    };
    for (const Case& c : cases) {
        const CopyScore s = ScoreCopy(AlignCopy(c.sent, c.copied));
        EXPECT_DOUBLE_EQ(s.accuracy, c.accuracy) << ToUtf8(c.sent) << " / " << ToUtf8(c.copied);
        EXPECT_EQ(s.boundariesLost, c.boundariesLost) << ToUtf8(c.sent);
    }
}

TEST(CopyScore, TheMostConfusedPairsFirstAtMostFive) {
    const CopyScore s = ScoreCopy(AlignCopy(U"kkk mm uu", U"mmm kk ee"));
    EXPECT_EQ(s.confused,
              (std::vector<ConfusedPair>{{U'k', U'm', 3}, {U'm', U'k', 2}, {U'u', U'e', 2}}));
    // Six pairs of one each: in the Koch order of the sent character (e a f b c d), five kept.
    const CopyScore six = ScoreCopy(AlignCopy(U"abcdef", U"ghijkl"));
    ASSERT_EQ(six.confused.size(), kMostConfused);
    std::u32string order;
    for (const ConfusedPair& p : six.confused) order += p.sent;
    EXPECT_EQ(order, U"eafbc");
}

// A round of `sent` characters (groups of k) copied with `wrong` of them as m and `extra` m
// inserted at the end, scored as the window scores it.
CopyScore Scored(int sent, int wrong, int extra) {
    std::u32string keyed, copied;
    for (int i = 0; i < sent; ++i) {
        if (i > 0 && i % kCopyGroupLength == 0) {
            keyed += U' ';
            copied += U' ';
        }
        keyed += U'k';
        copied += i < wrong ? U'm' : U'k';
    }
    copied += std::u32string(static_cast<std::size_t>(extra), U'm');
    return ScoreCopy(AlignCopy(keyed, copied));
}

TEST(NextLesson, OfferedAtNinetyPercentAsShownBelowTheLastLesson) {
    struct Case {
        RoundSource source;
        int lesson;
        int sent, wrong, extra;
        const char* shown;
        bool offered;
    } cases[] = {
        {RoundSource::Koch, 1, 10, 1, 0, "90.0%", true},  // exactly 90 %
        {RoundSource::Koch, 1, 1000, 100, 0, "90.0%", true},
        {RoundSource::Koch, 1, 1000, 101, 0, "89.9%", false},  // just below
        // 188 of 209 is 89.95 %: shown as 89.9 %, and no lesson, as shown.
        {RoundSource::Koch, 1, 209, 21, 0, "89.9%", false},
        {RoundSource::Koch, 1, 209, 20, 0, "90.4%", true},
        {RoundSource::Koch, 1, 20, 1, 1, "90.0%", true},  // an insertion costs like an error
        {RoundSource::Koch, 1, 20, 1, 2, "85.0%", false},
        {RoundSource::Koch, kKochLessons - 1, 10, 0, 0, "100.0%", true},
        {RoundSource::Koch, kKochLessons, 10, 0, 0, "100.0%", false},  // the last lesson
        {RoundSource::Letters, 1, 10, 0, 0, "100.0%", false},          // not a Koch round
        {RoundSource::Koch, 1, 0, 0, 0, "0.0%", false},                // nothing sent
    };
    for (const Case& c : cases) {
        const CopyScore s = Scored(c.sent, c.wrong, c.extra);
        const std::string what = std::to_string(c.sent) + " sent, " + std::to_string(c.wrong) +
                                 " wrong, lesson " + std::to_string(c.lesson);
        EXPECT_EQ(AccuracyText(s), c.shown) << what;
        EXPECT_EQ(OffersNextLesson(c.source, c.lesson, s), c.offered) << what;
    }
    // Over every count of one round's length: offered exactly when the figure shown is 90.0 or
    // more.
    for (int wrong = 0; wrong <= 60; ++wrong) {
        const CopyScore s = Scored(209, wrong, 0);
        const double shown = std::stod(AccuracyFigure(s));
        EXPECT_EQ(OffersNextLesson(RoundSource::Koch, 1, s), shown >= 90.0) << AccuracyText(s);
    }
}

TEST(CopyGrace, TwoGroupsAtThePaceKeyedAndTwoSeconds) {
    const std::u32string twoGroups = U"kmkmk mkmkm ";
    struct Case {
        std::u32string text;
        std::int64_t keyedUs;
        std::int64_t graceMs;
    } cases[] = {
        {twoGroups, 6'000'000, 2 * 3000 + 2000},    // 3 s a group
        {twoGroups, 24'000'000, 2 * 12000 + 2000},  // 5 wpm or so: 12 s a group
        {U"kmk", 3'000'000, 2 * 6000 + 2000},       // a round stopped early: at its pace
        {twoGroups, 800'000, 3000},                 // fast: never below 3 s
        {twoGroups, 600'000'000, 120000},           // never above 2 min
        {U"", 0, 3000},                             // nothing keyed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyGraceMs(c.text, {c.keyedUs, 0}), c.graceMs) << ToUtf8(c.text) << c.keyedUs;
    }
}

TEST(ResultsCsv, AByteOrderMarkAHeaderAndOneQuotedLinePerRound) {
    RoundResult r;
    r.number = 1;
    r.source = "Koch 第 1 课";
    r.speed = "12";
    r.spacing = "10";
    r.speeds = {14.44, 9.55};
    r.keyedUs = 6'149'999;
    r.sent = U"kmkmk mmkkm ";
    r.copied = U"kmkkk, \"mm\"kkm";
    r.score = ScoreCopy(AlignCopy(r.sent, U"kmkkk mmkm"));
    const std::string csv = ResultsCsv({r, r});
    const std::string header =
        "\xEF\xBB\xBF"
        "round,source,speed_wpm,spacing_wpm,paris_character_wpm,paris_overall_wpm,keyed_seconds,"
        "sent_characters,correct,substitutions,omissions,insertions,word_boundaries_lost,"
        "accuracy_percent,most_confused,sent,copied\r\n";
    const std::string line =
        "1,Koch 第 1 课,12,10,14.4,9.6,6.1,10,8,1,1,0,0,80.0,m>k×1,kmkmk mmkkm ,"
        "\"kmkkk, \"\"mm\"\"kkm\"\r\n";
    EXPECT_EQ(csv, header + line + line);
    EXPECT_EQ(ResultsCsv({}), header);
}

TEST(ResultsCsv, NoCellIsReadAsAFormula) {
    struct Case {
        std::u32string copied;
        std::string cell;
    } cases[] = {
        {U"=1+2", "'=1+2"},     {U"+1", "'+1"},      {U"-1", "'-1"},
        {U"@A1", "'@A1"},       {U"\tx", "'\tx"},    {U"\rx", "\"'\rx\""},
        {U"=a,b", "\"'=a,b\""}, {U"k=m+1", "k=m+1"}, {U"'k", "'k"},
    };
    for (const Case& c : cases) {
        RoundResult r;
        r.source = "Koch 第 13 课";
        r.speed = "20";
        r.spacing = "10";
        r.sent = U"=kmkm";
        r.copied = c.copied;
        r.score = ScoreCopy(AlignCopy(r.sent, U"kkmkm"));  // '=' copied as k
        const std::string csv = ResultsCsv({r});
        const std::string line = csv.substr(csv.find("\r\n") + 2);
        EXPECT_EQ(line, "0,Koch 第 13 课,20,10,0.0,0.0,0.0,5,4,1,0,0,0,80.0,'=>k×1,'=kmkm," +
                            c.cell + "\r\n")
            << ToUtf8(c.copied);
    }
}

}  // namespace
}  // namespace keylark
