// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/whole_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "keying/keylark_error.h"

namespace keylark {
namespace {

// Feeds each text of one table to StrToInt and checks both outcomes: a text with an expected value
// must convert to exactly that, and one without must raise a KeylarkError that quotes it.
TEST(WholeNumber, Conversions) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;  // nullopt: not a whole number
    };
    // Leading spaces pass but trailing ones and a tab do not, and a sign goes before the hex
    // prefix: "-$10" is -(1 * 16) = -16. The limits are lopsided: -2147483648 fits, 2147483648 is
    // one too many.
    const Case cases[] = {
        {"750", 750},
        {"  12", 12},
        {"+7", 7},
        {"-12", -12},
        {"0", 0},
        {"007", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"0XFF", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"$G", std::nullopt},
        {"1.5", std::nullopt},
        {"\t12", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"１２", std::nullopt},  // full-width digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            try {
                StrToInt(c.text);
                // Reached only when StrToInt returns; the failure is not fatal, so the remaining
                // texts still run.
                ADD_FAILURE() << "accepted";
            } catch (const KeylarkError& e) {
                // Compared whole, so the quoted text must keep its blanks, as in '12 '.
                EXPECT_EQ(std::string(e.what()), std::string("'") + c.text + "' 不是有效的整数值");
            }
        }
    }
}

}  // namespace
}  // namespace keylark
