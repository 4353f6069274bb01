// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/group_generators.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keying/text8.h"

namespace keylark {
namespace {

// A text box that counts its changes the way the window's box raises them.
class FakeBox : public GroupTextBox {
  public:
    std::u32string Text() const override { return text; }
    void SetText(const std::u32string& t) override {
        // Setting the text the box already holds is no change, so a second SetText counts only if
        // it alters something.
        if (t == text) return;
        text = t;
        ++changes;
    }
    // Not counted as a change, unlike SetText with an empty string; the empty fill set test relies
    // on this difference.
    void Clear() override { text.clear(); }
    void Append(const std::u32string& t) override {
        text += t;
        ++changes;
        ++appends;
    }
    // Starts filled, so that a generator that fails to replace the old content breaks the expected
    // groups.
    std::u32string text = U"old text";
    int changes = 0;
    int appends = 0;
};

// Plays back a fixed list of numbers (round and round) and notes every range asked for.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<std::int32_t> script) : script_(std::move(script)) {}
    std::int32_t Below(std::int32_t n) override {
        // A set keeps one entry per distinct range, so a single entry at the end shows that every
        // draw used the same one.
        ranges.insert(n);
        // The range does not limit the result: the script must hold fitting numbers itself, and at
        // least one, since the index is taken modulo its size.
        return script_[next_++ % script_.size()];
    }
    std::set<std::int32_t> ranges;

  private:
    std::vector<std::int32_t> script_;
    std::size_t next_ = 0;
};

std::set<char32_t> Chars(std::u32string_view s) {
    return {s.begin(), s.end()};
}

// Both ends are included: Range(43, 64) gives the 22 characters from '+' to '@'.
std::set<char32_t> Range(char32_t first, char32_t last) {
    std::set<char32_t> out;
    for (char32_t c = first; c <= last; ++c) out.insert(c);
    return out;
}

std::set<char32_t> operator+(std::set<char32_t> a, const std::set<char32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Splits at blanks; every group must be closed by its blank.
std::vector<std::u32string> GroupsOf(const std::u32string& text) {
    std::vector<std::u32string> groups;
    std::u32string current;
    for (char32_t c : text) {
        // Two blanks in a row give an empty group, which is what group sizes of zero and below are
        // expected to produce.
        if (c == U' ') {
            groups.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "text does not end in a blank";
    return groups;
}

class GroupGenerators : public ::testing::Test {
  protected:
    GroupSettings settings;  // as the window starts: groups of 5, no fill set
};

struct GeneratorCase {
    const char* name;
    Generator generator;
    int groups;
    // Counts what FakeBox counts: azwith1 appends piece by piece, 400 * (5 + 1) = 2400, while the
    // others set the whole text once or twice.
    int changes;  // with the default group size
    std::set<char32_t> alphabet;
};

// Every generator over many seeds: the group structure, the change count and the alphabet,
// which must be drawn from whole (both ends of the range included) and nothing else.
TEST_F(GroupGenerators, StructureAndAlphabetOverManySeeds) {
    const std::set<char32_t> aoa = {U'\u00e5', U'\u00e6'};
    const GeneratorCase cases[] = {
        {"Button2", Generator::Button2, 500, 1, Range(U'a', U'z')},
        {"Button3", Generator::Button3, 500, 1, Range(U'0', U'9')},
        {"Button5", Generator::Button5, 500, 1, Range(U'0', U'9') + Range(U'a', U'z')},
        // '<' and '>' are drawn again: they would send playback back to the first character.
        {"Button7", Generator::Button7, 1500, 2,
         Range(43, 59) + Range(61, 61) + Range(63, 64) + Range(U'a', U'y')},
        {"azwith1", Generator::azwith1, 400, 2400, Range(U'a', U'z') + aoa + std::set{U'\u00f8'}},
        {"Mixofall1", Generator::Mixofall1, 500, 2,
         Range(43, 59) + Range(61, 61) + Range(63, 64) + Range(U'a', U'z') + aoa},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<char32_t> seen;
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            FakeBox box;
            EngineRandom random(seed);
            RunGenerator(c.generator, box, random, settings);
            const auto groups = GroupsOf(box.text);
            ASSERT_EQ(groups.size(), static_cast<std::size_t>(c.groups));
            for (const auto& g : groups) ASSERT_EQ(g.size(), 5u);
            ASSERT_EQ(box.text.size(), static_cast<std::size_t>(c.groups * 6));
            ASSERT_EQ(box.changes, c.changes);
            const auto chars = Chars(box.text);
            seen.insert(chars.begin(), chars.end());
        }
        seen.erase(U' ');
        EXPECT_EQ(seen, c.alphabet);
    }
}

// The numbers drawn map to the characters exactly, the ends of each range included, and each
// generator asks for the range it should.
TEST_F(GroupGenerators, NumbersMapToTheirCharacters) {
    struct Case {
        const char* name;
        Generator generator;
        std::vector<std::int32_t> script;
        std::u32string firstGroup;
        std::int32_t range;
    };
    const Case cases[] = {
        {"Button2", Generator::Button2, {0, 25, 1, 24, 12}, U"azbym", 26},
        {"Button3", Generator::Button3, {0, 9, 1, 8, 5}, U"09185", 10},
        {"Button5", Generator::Button5, {0, 9, 10, 35, 11}, U"09azb", 36},
        // Capitals are lowercased once the text is set: 43 + 22 is 'A', 43 + 46 is 'Y'.
        {"Button7", Generator::Button7, {0, 46, 22, 16, 21}, U"+ya;@", 47},
        // 43 + 17 is '<' and 43 + 19 is '>': drawn again, the next number taken.
        {"Button7 '<' '>'", Generator::Button7, {17, 0, 19, 19, 18, 17, 20, 21, 22}, U"+=?@a", 47},
        {"azwith1", Generator::azwith1, {0, 25, 26, 27, 28}, U"az\u00e5\u00e6\u00f8", 29},
        {"Mixofall1", Generator::Mixofall1, {0, 47, 48, 49, 22}, U"+z\u00e5\u00e6a", 50},
        {"Mixofall1 '<' '>'", Generator::Mixofall1, {19, 17, 1, 17, 18, 2, 3, 19, 4}, U",=-./", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBox box;
        ScriptedRandom random(c.script);
        RunGenerator(c.generator, box, random, settings);
        EXPECT_EQ(ToUtf8(box.text.substr(0, 6)), ToUtf8(c.firstGroup + U" "));
        EXPECT_EQ(random.ranges, std::set<std::int32_t>{c.range});
    }
}

TEST_F(GroupGenerators, GroupSizeIsTakenForEveryRun) {
    for (std::int32_t size : {2, 1, 0, -3}) {
        SCOPED_TRACE(size);
        settings.GroupSize = size;
        FakeBox box;
        EngineRandom random(7);
        RunGenerator(Generator::Button2, box, random, settings);
        for (const auto& g : GroupsOf(box.text))
            ASSERT_EQ(g.size(), size > 0 ? std::size_t(size) : 0u);
        EXPECT_EQ(GroupsOf(box.text).size(), 500u);

        FakeBox appended;
        RunGenerator(Generator::azwith1, appended, random, settings);
        EXPECT_EQ(appended.appends, 400 * ((size > 0 ? size : 0) + 1));
        EXPECT_EQ(GroupsOf(appended.text).size(), 400u);
    }
}

TEST_F(GroupGenerators, FillSet) {
    FakeBox box;
    EngineRandom random(3);
    settings.FillLength = 3;
    RunGenerator(Generator::Button8, box, random, settings, U"abc");
    const auto groups = GroupsOf(box.text);
    EXPECT_EQ(groups.size(), 500u);
    for (const auto& g : groups) ASSERT_EQ(g.size(), 5u);
    auto chars = Chars(box.text);
    chars.erase(U' ');
    EXPECT_EQ(chars, (std::set<char32_t>{U'a', U'b', U'c'}));
    EXPECT_EQ(box.changes, 1);

    // A character that takes two positions of the set comes out whole.
    FakeBox wide;
    settings.FillLength = Length8(U"x\u4e2d");
    RunGenerator(Generator::Button8, wide, random, settings, U"x\u4e2d");
    chars = Chars(wide.text);
    chars.erase(U' ');
    EXPECT_EQ(chars, (std::set<char32_t>{U'x', U'\u4e2d'}));
}

TEST_F(GroupGenerators, EmptyFillSetEmptiesTheBoxWithoutAChange) {
    FakeBox box;
    ScriptedRandom random({0});
    settings.FillLength = 0;
    RunGenerator(Generator::Button8, box, random, settings, U"");
    EXPECT_EQ(box.text, U"");
    EXPECT_EQ(box.changes, 0);
    EXPECT_TRUE(random.ranges.empty());
}

TEST_F(GroupGenerators, SameSeedSameText) {
    FakeBox a, b, c;
    EngineRandom ra(42), rb(42), rc(43);
    RunGenerator(Generator::Button5, a, ra, settings);
    RunGenerator(Generator::Button5, b, rb, settings);
    RunGenerator(Generator::Button5, c, rc, settings);
    EXPECT_EQ(a.text, b.text);
    EXPECT_NE(a.text, c.text);
}

}  // namespace
}  // namespace keylark
