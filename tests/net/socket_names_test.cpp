// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// How the network window's fields become ports and addresses.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "keying/keylark_error.h"
#include "net/socket_names.h"

using namespace keylark;

TEST(SocketNames, PortFieldIsAServiceNameFirstThenTheLow16BitsOfAWholeNumber) {
    struct Case {
        const char* text;
        std::uint16_t port;
    };
    // The number cases keep the value modulo 65536: "66537" is 65536 + 1001 and gives 1001, "-1"
    // wraps to 65535, and "$3E9" and "0x3e9" are both hexadecimal for 1001. An empty field gives
    // 0.
    for (const Case& c : {Case{"1001", 1001}, Case{"ftp", 21}, Case{"http", 80}, Case{"$3E9", 1001},
                          Case{"0x3e9", 1001}, Case{" 1001", 1001}, Case{"66537", 1001},
                          Case{"-1", 65535}, Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PortFromField(c.text), c.port);
    }
    // A trailing blank is refused, although the leading one in " 1001" above is accepted.
    for (const char* bad : {"10x", "1001 ", "no such service"}) {
        SCOPED_TRACE(bad);
        try {
            PortFromField(bad);
            FAIL() << "read as a port";
        } catch (const KeylarkError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' 不是有效的整数值");
        }
    }
}

TEST(SocketNames, HostFieldIsADottedAddressWhenItBeginsWithADigitElseAName) {
    struct Case {
        const char* host;
        const char* address;  // nullptr: none
    };
    // In the short form "127.1" the last part fills the remaining three bytes, hence 127.0.0.1.
    // "1x" begins with a digit, so it must fail as an address.
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"127.1", "127.0.0.1"},
                          Case{"localhost", "127.0.0.1"}, Case{"", "0.0.0.0"},
                          Case{"127.0.0.300", nullptr}, Case{"1x", nullptr}}) {
        SCOPED_TRACE(c.host);
        const auto address = HostAddress(c.host);
        if (c.address == nullptr) {
            EXPECT_FALSE(address.has_value());
        } else {
            // ASSERT leaves the test here, so an empty optional is never dereferenced below.
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(Dotted(*address), c.address);
        }
    }
}

TEST(SocketNames, LocalAddressIsADottedIpv4Address) {
    in_addr parsed{};
    // inet_pton returns 1 only for four full decimal parts; a short form such as "127.1" would
    // fail.
    EXPECT_EQ(inet_pton(AF_INET, LocalIpv4Address().c_str(), &parsed), 1) << LocalIpv4Address();
}
