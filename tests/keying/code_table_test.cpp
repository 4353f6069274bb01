// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/code_table.h"

#include <gtest/gtest.h>

#include <string>

namespace keylark {
namespace {

// Checks what LookUpCode gives for a one-byte code: an entry kind and, for Elements, a string of
// dots and dashes. Listed codes are compared with their exact sequences, while a sweep over all
// 256 codes pins the totals, so an entry added or dropped shows up even if no listed case names
// it. Accented letters are given by number, since in UTF-8 source they take more than one byte.
TEST(CodeTable, SequencesOfTheTable) {
    struct Case {
        unsigned char code;
        const char* elements;
    };
    const Case cases[] = {
        {'a', ".-"},     {'e', "."},       {'t', "-"},      {'z', "--.."},   {'0', "-----"},
        {'9', "----."},  {'5', "....."},   {'!', "-.-.--"}, {'"', ".-..-."}, {'$', "...-..-"},
        {'%', "-.-.-"},  {'\'', ".----."}, {'(', "-.--."},  {')', "-.--.-"}, {'*', "........"},
        {',', "--..--"}, {'-', "-....-"},  {'.', ".-.-.-"}, {'/', "-..-."},  {':', "---..."},
        {';', "-.-.-."}, {'=', "-...-"},   {'?', "..--.."}, {'@', ".--.-."}, {'[', "...-.-"},
        {'\\', ".-..."}, {']', "...-."},   {228, ".-.-"},   {229, ".--.-"},  {231, "-.-.."},
        {232, ".-..-"},  {233, "..-.."},   {240, "..--."},  {241, "--.--"},  {246, "---."},
        {252, "..--"},   {254, ".--.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("code ") + std::to_string(c.code));
        EXPECT_EQ(LookUpCode(c.code).kind, EntryKind::Elements);
        EXPECT_EQ(LookUpCode(c.code).elements, c.elements);
    }
}

TEST(CodeTable, SharedSequences) {
    EXPECT_EQ(LookUpCode('#').elements, LookUpCode('+').elements);
    EXPECT_EQ(LookUpCode('#').elements, ".-.-.");
    EXPECT_EQ(LookUpCode(228).elements, LookUpCode(230).elements);  // ä, æ
    EXPECT_EQ(LookUpCode(246).elements, LookUpCode(248).elements);  // ö, ø
}

TEST(CodeTable, BlankIsTheOnlyWordSpace) {
    EXPECT_EQ(LookUpCode(' ').kind, EntryKind::WordSpace);
    EXPECT_TRUE(LookUpCode(' ').elements.empty());
    int wordSpaces = 0, sequences = 0;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int code = 0; code < 256; ++code) {
        const CodeEntry& e = LookUpCode(static_cast<unsigned char>(code));
        if (e.kind == EntryKind::WordSpace) ++wordSpaces;
        if (e.kind == EntryKind::Elements) {
            ++sequences;
            EXPECT_GE(e.elements.size(), 1u) << code;
            // Eight is reached by '*', the longest sequence listed above.
            EXPECT_LE(e.elements.size(), 8u) << code;
            EXPECT_EQ(e.elements.find_first_not_of(".-"), std::string_view::npos) << code;
        }
    }
    EXPECT_EQ(wordSpaces, 1);
    // Adding or removing a sequence means changing this total too.
    EXPECT_EQ(sequences, 70);
}

// Capitals have no entry of their own, so text must be lowercased before it is looked up.
TEST(CodeTable, CodesNotInTheTable) {
    const unsigned char codes[] = {0,   10,  13,  '&', '<', '>', '^', '_', '`', '{', '|',
                                   '}', '~', 'A', 'Z', 123, 200, 227, 234, 247, 249, 255};
    for (unsigned char code : codes) {
        EXPECT_EQ(LookUpCode(code).kind, EntryKind::NotInTable) << int(code);
    }
}

}  // namespace
}  // namespace keylark
