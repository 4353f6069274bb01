// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The decoder and the judgement of a sending on time lines of key edges: exact sending, a slow
// fist, a change of speed, a long gap, noise; then the figures of the timing and the score.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keying/code_table.h"
#include "training/fist_timing.h"
#include "training/morse_decoder.h"
#include "training/send_result.h"

namespace keylark {
namespace {

// How a learner keys: lengths in dots of `dotMs`.
struct Fist {
    // 60 ms is the dot of 20 wpm; at the usual 50 dots to a word, a dot lasts 1200 / wpm ms.
    double dotMs = 60;
    double dash = 3;
    double elementGap = 1;
    // Measured from the end of one character's last mark to the start of the next one's first
    // mark.
    double characterGap = 3;
    // The whole gap between words, not an addition to the character gap; Key makes up for that
    // when it meets a blank.
    double wordGap = 7;
};

// One change of the key line. The time is a double because lengths such as 3.8 dots are products
// of fractions; it is turned into whole microseconds only where it is fed to a decoder.
struct Edge {
    double ms;
    bool down;
};

// The key line of `text` keyed with `fist`, from `startMs`; the time after its last mark.
double Key(std::vector<Edge>& line, const std::string& text, const Fist& fist, double startMs) {
    double t = startMs;
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            // Adds only what a word gap has beyond a character gap, since the next character adds
            // the rest: (7 - 3) × 60 = 240 ms here and 180 ms there make 420 ms.
            t += (fist.wordGap - fist.characterGap) * fist.dotMs;
            continue;
        }
        // No gap stands before the first character, so a caller that joins several texts on one
        // line must put the gap into `startMs`.
        if (!first) t += fist.characterGap * fist.dotMs;
        first = false;
        // The cast keeps a char above 127 from turning into a negative code where char is signed.
        const std::string_view elements = LookUpCode(static_cast<unsigned char>(c)).elements;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // The gap goes between elements only; the one after the last element belongs to the
            // next character.
            if (i > 0) t += fist.elementGap * fist.dotMs;
            line.push_back({t, true});
            t += (elements[i] == '-' ? fist.dash : 1) * fist.dotMs;
            line.push_back({t, false});
        }
    }
    return t;
}

// Runs the decoder as the window does (at each edge, and at each time it asks for), then
// finishes a word gap after the last edge.
std::string Decode(MorseDecoder& decoder, const std::vector<Edge>& line) {
    std::string text;
    // Empties the decoder after each step, so the text grows in the order in which the symbols
    // were completed.
    const auto take = [&] {
        for (const DecodedSymbol& s : decoder.TakeSymbols()) text += ShownText(s);
    };
    const auto runUntil = [&](std::int64_t us) {
        // Ends when nothing is due (a negative time) or the next due time lies beyond `us`. This
        // relies on AdvanceTo moving the due time on.
        for (std::int64_t due = decoder.NextDueUs(); due >= 0 && due <= us;
             due = decoder.NextDueUs()) {
            decoder.AdvanceTo(due);
            take();
        }
    };
    std::int64_t last = 0;
    for (const Edge& e : line) {
        const auto us = static_cast<std::int64_t>(e.ms * 1000);
        // Must come before the edge: a gap that has lasted long enough is to complete its
        // character before the next mark begins.
        runUntil(us);
        e.down ? decoder.KeyDown(us) : decoder.KeyUp(us);
        take();
        last = us;
    }
    // Three seconds are far more than the five dots of a word space, even at 100 ms a dot. So the
    // last word gets its space too, which is why the expected texts end with a blank.
    runUntil(last + 3'000'000);
    decoder.Finish(last + 3'000'000);
    take();
    return text;
}

TEST(MorseDecoder, ReadsTheTableOfTimeLines) {
    struct Part {
        std::string text;
        Fist fist;
        double gapBefore = 7;  // [dots of the part's fist] after the part before it
    };
    // Between parts, `gapBefore` counts dots of the new part. In the case that speeds up, 10.5 ×
    // 40 = 420 ms equals 7 dots of the old 60 ms. When slowing down, the default gives 7 × 100 =
    // 700 ms. The gap of 150 dots lasts 9 s and must still yield a single blank.
    const struct {
        const char* what;
        double startWpm;          // where the decoder's dot length begins
        std::vector<Part> parts;  // keyed one after the other
        std::string expected;
    } cases[] = {
        {"exact sending at 20 wpm", 20, {{"paris cq de k1abc", {}}}, "paris cq de k1abc "},
        {"exact sending at 20 wpm, decoder set to 15", 15, {{"test test", {}}}, "test test "},
        {"a slow fist: long dashes, stretched gaps",
         20,
         {{"cq cq de dl2xyz", {60, 3.8, 1.4, 4.2, 10}}},
         "cq cq de dl2xyz "},
        {"a short fist: clipped dashes, tight character gaps",
         20,
         {{"the quick fox", {60, 2.4, 0.8, 2.6, 6}}},
         "the quick fox "},
        {"speeding up from 20 to 30 wpm in the middle",
         20,
         // The word gap before the faster part is still judged at the old speed: 7 of its dots.
         {{"cq cq de", {}}, {"paris paris paris", {40}, 10.5}},
         "cq cq de paris paris paris "},
        {"slowing down from 20 to 12 wpm in the middle",
         20,
         {{"cq cq de", {}}, {"paris paris paris", {100}}},
         "cq cq de paris paris paris "},
        {"a learner who keeps speeding up: 15 to 35 wpm",
         15,
         {{"test", {80}},
          {"test", {65}},
          {"test", {55}},
          {"test", {45}},
          {"test", {40}},
          {"test", {34}}},
         "test test test test test test "},
        {"a long gap is one word space", 20, {{"e", {}}, {"t", {}, 150}}, "e t "},
        {"a character gap between parts", 20, {{"c", {}}, {"q", {}, 3}}, "cq "},
    };
    for (const auto& c : cases) {
        std::vector<Edge> line;
        double t = 1000;
        for (const Part& part : c.parts) {
            // The gap also precedes the first part, where it is mere silence before the first
            // mark.
            t = Key(line, part.text, part.fist, t + part.gapBefore * part.fist.dotMs);
        }
        MorseDecoder decoder(c.startWpm);
        EXPECT_EQ(Decode(decoder, line), c.expected) << c.what;
    }
}

TEST(MorseDecoder, FollowsTheSpeedOfTheSending) {
    std::vector<Edge> line;
    double t = Key(line, "paris paris", {60}, 1000);
    // 700 ms is the word gap at the new speed, 7 × 100 ms.
    Key(line, "paris paris", {100}, t + 700);
    MorseDecoder decoder(20);
    // Run for its effect on the decoder alone; the text is not looked at.
    Decode(decoder, line);
    // The decoder began at a dot of 60 ms. It has to come within a tenth of the new lengths, 100
    // and 300 ms, by the end of the two slower words.
    EXPECT_NEAR(decoder.DotUs(), 100'000, 10'000);
    EXPECT_NEAR(decoder.DashUs(), 300'000, 30'000);
}

TEST(MorseDecoder, NoiseIsNeitherMarkNorSpace) {
    // "paris" keyed with blips of 3 ms in its spaces and bounces of 2 ms inside its marks.
    std::vector<Edge> clean;
    Key(clean, "paris", {}, 1000);
    std::vector<Edge> noisy;
    // Key writes a down and an up for each mark, so edges i and i + 1 are one mark.
    for (std::size_t i = 0; i < clean.size(); i += 2) {
        const double down = clean[i].ms;
        const double up = clean[i + 1].ms;
        noisy.push_back({down, true});
        noisy.push_back({down + 20, false});  // a bounce inside the mark
        noisy.push_back({down + 22, true});
        noisy.push_back({up, false});
        // The blip lies at 25-28 ms of a space of at least 60 ms. Taken as a mark, it would add a
        // dot; taken as the end of the space, it would split the gap.
        noisy.push_back({up + 25, true});  // a blip in the space after it
        noisy.push_back({up + 28, false});
    }
    MorseDecoder decoder(20);
    EXPECT_EQ(Decode(decoder, noisy), "paris ");
    ASSERT_EQ(decoder.Marks().size(), 14u);  // p a r i s: 4 + 2 + 3 + 2 + 3 marks
    // The bounce is bridged: the first dot keeps its 60 ms and is not cut into pieces of 20 and 38
    // ms.
    EXPECT_EQ(decoder.Marks()[0].upUs - decoder.Marks()[0].downUs, 60'000);
}

// Some patterns belong to several characters, and the second argument of the decoder settles which
// is meant. A pattern with no character is still reported, with its elements kept and shown in
// brackets.
TEST(MorseDecoder, UnknownPatternsAndSharedOnes) {
    const struct {
        const char* what;
        std::string elements;
        std::u32string preferred;
        DecodedSymbol::Kind kind;
        char32_t character;
        std::string shown;
    } cases[] = {
        {"nine dots", ".........", U"", DecodedSymbol::Kind::Unknown, U'\uFFFD', "[.........]"},
        {"dash dash dash dash dash dash", "------", U"", DecodedSymbol::Kind::Unknown, U'\uFFFD',
         "[------]"},
        {".-.-. is # by the lowest code", ".-.-.", U"", DecodedSymbol::Kind::Character, U'#', "#"},
        {".-.-. is + when the target has it", ".-.-.", U"A+B", DecodedSymbol::Kind::Character, U'+',
         "+"},
        {"a capital in the target counts as its letter", ".-", U"A", DecodedSymbol::Kind::Character,
         U'a', "a"},
        {".-.- is a-umlaut, as UTF-8", ".-.-", U"", DecodedSymbol::Kind::Character, 228,
         "\xC3\xA4"},
    };
    for (const auto& c : cases) {
        MorseDecoder decoder(20, c.preferred);
        std::int64_t t = 0;
        for (char e : c.elements) {
            decoder.KeyDown(t);
            t += e == '-' ? 180'000 : 60'000;
            decoder.KeyUp(t);
            // One dot of space stays below the two that complete a character, so the whole pattern
            // is read as one.
            t += 60'000;
        }
        // More than a second after the last mark both the character and the word space are due,
        // hence exactly two symbols.
        decoder.AdvanceTo(t + 1'000'000);
        const std::vector<DecodedSymbol> symbols = decoder.TakeSymbols();
        ASSERT_EQ(symbols.size(), 2u) << c.what;
        EXPECT_EQ(symbols[0].kind, c.kind) << c.what;
        EXPECT_EQ(symbols[0].character, c.character) << c.what;
        EXPECT_EQ(symbols[0].elements, c.elements) << c.what;
        EXPECT_EQ(ShownText(symbols[0]), c.shown) << c.what;
        EXPECT_EQ(symbols[1].kind, DecodedSymbol::Kind::WordSpace) << c.what;
    }
}

TEST(MorseDecoder, CompletesCharactersWhenTheSpaceIsLongEnough) {
    // "e" at 20 wpm: the character is complete two dots after the mark's end, the word space
    // five dots after it, each once.
    MorseDecoder decoder(20);
    decoder.KeyDown(0);
    decoder.KeyUp(60'000);
    // 60'000 + 2 × 60'000. One microsecond earlier, nothing may be handed out.
    EXPECT_EQ(decoder.NextDueUs(), 180'000);
    decoder.AdvanceTo(179'999);
    EXPECT_TRUE(decoder.TakeSymbols().empty());
    decoder.AdvanceTo(180'000);
    EXPECT_EQ(decoder.TakeSymbols().size(), 1u);
    EXPECT_EQ(decoder.NextDueUs(), 360'000);
    // Far past the due time on purpose: the word space must carry the time it was due, 60'000 + 5
    // × 60'000, not the time of this call.
    decoder.AdvanceTo(10'000'000);
    const auto word = decoder.TakeSymbols();
    ASSERT_EQ(word.size(), 1u);
    EXPECT_EQ(word[0].atUs, 360'000);
    // After the word space nothing more is due, however long the silence lasts.
    EXPECT_EQ(decoder.NextDueUs(), -1);
}

TEST(FistTiming, JudgesTheLengthsAgainstTheLearnersSpeed) {
    // A `wpm` of 0 marks the case that is checked by its unit instead; its zeros for the gaps are
    // not compared.
    const struct {
        const char* what;
        Fist fist;
        double wpm;
        double ratio;
        double element, character, word;  // means [units]
    } cases[] = {
        {"exact at 20 wpm", {}, 20, 3, 1, 3, 7},
        {"exact at 12 wpm", {100}, 12, 3, 1, 3, 7},
        {"cramped character gaps, long word gaps", {60, 3, 1, 2.5, 9}, 20, 3, 1, 2.5, 9},
        // Dashes of 3.6 dots: the unit is the marks over what they stand for, so it is longer
        // than the dot; the ratio is the dashes' over the dots'.
        {"heavy dashes", {60, 3.6, 1, 3, 7}, 0, 3.6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<Edge> line;
        Key(line, "paris paris paris", c.fist, 1000);
        MorseDecoder decoder(20);
        Decode(decoder, line);
        const FistTiming t = JudgeTiming(decoder.Marks());
        // Holds for every case, since the ratio compares dashes with dots and does not depend on
        // the unit.
        EXPECT_NEAR(t.dashDotRatio, c.ratio, 1e-9) << c.what;
        // "paris": 10 dots and 4 dashes, 9 gaps inside its characters, 4 between them.
        EXPECT_EQ(t.dots.count, 3 * 10) << c.what;
        EXPECT_EQ(t.dashes.count, 3 * 4) << c.what;
        EXPECT_EQ(t.elementGaps.count, 3 * 9) << c.what;
        EXPECT_EQ(t.characterGaps.count, 3 * 4) << c.what;
        EXPECT_EQ(t.wordGaps.count, 2) << c.what;
        if (c.wpm == 0) {
            // (10 + 4 × 3.6) / (10 + 4 × 3) dots a unit.
            const double unit = (10 + 4 * 3.6) / 22;
            EXPECT_NEAR(t.unitUs, 60'000 * unit, 1e-6) << c.what;
            EXPECT_NEAR(t.dots.mean, 1 / unit, 1e-9) << c.what;
            EXPECT_NEAR(t.dots.DeviationPercent(), (1 / unit - 1) * 100, 1e-6) << c.what;
            continue;
        }
        EXPECT_NEAR(t.wpm, c.wpm, 1e-6) << c.what;
        EXPECT_NEAR(t.elementGaps.mean, c.element, 1e-9) << c.what;
        EXPECT_NEAR(t.characterGaps.mean, c.character, 1e-9) << c.what;
        EXPECT_NEAR(t.wordGaps.mean, c.word, 1e-9) << c.what;
        // The deviation is taken from the ideal of 3 units: a gap of 2.5 is about 16.7 percent
        // short.
        EXPECT_NEAR(t.characterGaps.DeviationPercent(), (c.character / 3 - 1) * 100, 1e-6)
            << c.what;
        EXPECT_NEAR(t.dots.spread, 0, 1e-9) << c.what;
    }
    // With no marks there is nothing to divide by; the figures have to be plain zeros.
    const FistTiming none = JudgeTiming({});
    EXPECT_EQ(none.wpm, 0);
    EXPECT_EQ(none.dots.count, 0);
    EXPECT_EQ(none.dots.DeviationPercent(), 0);
}

TEST(SendResult, ScoresTheSendingAgainstTheTarget) {
    // The blank is not counted: "kmu rs" has five characters, so one wrong or left out gives 4 / 5
    // = 800. One too many costs as much as one missed, 800 and not 5 / 6 = 833.
    const struct {
        const char* what;
        std::string keyed;
        std::u32string target;
        int correct, substitutions, omissions, insertions, permille;
    } cases[] = {
        {"all right", "kmu rs", U"KMU RS", 5, 0, 0, 0, 1000},
        {"one character wrong", "kmr rs", U"kmu rs", 4, 1, 0, 0, 800},
        {"a character left out", "km rs", U"kmu rs", 4, 0, 1, 0, 800},
        {"a character too many", "kmuu rs", U"kmu rs", 5, 0, 0, 1, 800},
    };
    for (const auto& c : cases) {
        std::vector<Edge> line;
        Key(line, c.keyed, {}, 1000);
        std::vector<DecodedSymbol> symbols;
        MorseDecoder again(20, c.target);
        for (const Edge& e : line) {
            const auto us = static_cast<std::int64_t>(e.ms * 1000);
            // Jumps straight to the edge without stopping at the due times; the symbols pile up
            // and are taken once, after Finish.
            again.AdvanceTo(us);
            e.down ? again.KeyDown(us) : again.KeyUp(us);
        }
        again.Finish(static_cast<std::int64_t>(line.back().ms * 1000) + 10'000'000);
        symbols = again.TakeSymbols();
        const SendResult r = JudgeSending(c.target, symbols, again.Marks());
        EXPECT_EQ(r.score.correct, c.correct) << c.what;
        EXPECT_EQ(r.score.substitutions, c.substitutions) << c.what;
        EXPECT_EQ(r.score.omissions, c.omissions) << c.what;
        EXPECT_EQ(r.score.insertions, c.insertions) << c.what;
        EXPECT_EQ(r.score.accuracyPermille, c.permille) << c.what;
        // Marks of wrong or surplus characters are timed as well.
        EXPECT_EQ(r.timing.dots.count + r.timing.dashes.count,
                  static_cast<int>(again.Marks().size()))
            << c.what;
    }
}

TEST(SendResult, ARoundIsKeptWithItsFiguresOnlyWhenSomethingWasSent) {
    const struct {
        const char* what;
        std::string keyed;  // empty: nothing sent
        bool kept, wordGap;
    } cases[] = {
        {"nothing sent", "", false, false},
        {"one word", "km", true, false},
        {"two words", "km rs", true, true},
    };
    for (const auto& c : cases) {
        MorseDecoder decoder(20, U"km rs");
        // Stays 0 when nothing is keyed, as `line.back()` needs at least one edge.
        std::int64_t endUs = 0;
        if (!c.keyed.empty()) {
            std::vector<Edge> line;
            Key(line, c.keyed, {}, 1000);
            for (const Edge& e : line) {
                const auto us = static_cast<std::int64_t>(e.ms * 1000);
                decoder.AdvanceTo(us);
                e.down ? decoder.KeyDown(us) : decoder.KeyUp(us);
            }
            endUs = static_cast<std::int64_t>(line.back().ms * 1000);
        }
        decoder.Finish(endUs + 10'000'000);
        const SendResult result = JudgeSending(U"km rs", decoder.TakeSymbols(), decoder.Marks());
        // The fields known when the round starts; they must come through unchanged, while the
        // text, score and timing are filled in from the result.
        HistoryRound start;
        start.startedMs = 1'767'000'000'000;
        start.source = "呼号";
        start.speedField = "20";
        const std::optional<HistoryRound> kept = KeptSendRound(result, start);
        ASSERT_EQ(kept.has_value(), c.kept) << c.what;
        // Also guards the checks below, which read `kept` and the first and last marks.
        if (!kept) continue;
        EXPECT_EQ(kept->kind, RoundKind::Send) << c.what;
        EXPECT_EQ(kept->startedMs, start.startedMs) << c.what;
        EXPECT_EQ(kept->source, "呼号") << c.what;
        EXPECT_EQ(kept->speedField, "20") << c.what;
        // The target is kept whole as the text sent, even when only "km" was keyed; what was keyed
        // goes into `copied`.
        EXPECT_EQ(kept->sent, U"km rs") << c.what;
        EXPECT_EQ(kept->copied, result.sent) << c.what;
        EXPECT_EQ(kept->score.correct, result.score.correct) << c.what;
        // From the first down to the last up, without the silence around them: "km" takes 9 + 3 +
        // 7 = 19 dots, 1'140'000 µs.
        EXPECT_EQ(kept->keyedUs, decoder.Marks().back().upUs - decoder.Marks().front().downUs)
            << c.what;
        const FistTiming& t = result.timing;
        EXPECT_NEAR(kept->send.wpm, 20, 0.5) << c.what;
        EXPECT_DOUBLE_EQ(kept->send.wpm, t.wpm) << c.what;
        EXPECT_DOUBLE_EQ(kept->send.dashDotRatio, t.dashDotRatio) << c.what;
        ASSERT_TRUE(kept->send.elementGapPercent) << c.what;
        EXPECT_DOUBLE_EQ(*kept->send.elementGapPercent, t.elementGaps.DeviationPercent());
        ASSERT_TRUE(kept->send.characterGapPercent) << c.what;
        EXPECT_DOUBLE_EQ(*kept->send.characterGapPercent, t.characterGaps.DeviationPercent());
        // A single word has no word gap to judge, so the figure is absent rather than 0, which
        // would read as a perfect gap.
        EXPECT_EQ(kept->send.wordGapPercent.has_value(), c.wordGap) << c.what;
        if (c.wordGap) {
            EXPECT_DOUBLE_EQ(*kept->send.wordGapPercent, t.wordGaps.DeviationPercent());
        }
    }
}

}  // namespace
}  // namespace keylark
