// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Ports and addresses as the network window's fields give them.

#include <cstdint>
#include <optional>
#include <string>

namespace keylark {

// The port of a port field (UTF-8): a service name first (of any protocol), else the field's
// whole number, whose low 16 bits are the port. An empty field is port 0. A field that is
// neither throws KeylarkError("'<text>' 不是有效的整数值").
std::uint16_t PortFromField(const std::string& text);

// The IPv4 address of a host field, in network byte order: a host that begins with a digit is a
// dotted address, any other is resolved by name and its first address is taken; an empty host is
// 0.0.0.0. None for a malformed address or a name that does not resolve.
std::optional<std::uint32_t> HostAddress(const std::string& host);

// A host field's lookup within a time bound: a name whose resolver does not answer in time is
// given up (the lookup goes on by itself in the background and its answer is dropped), and the
// wait ends at once when `stopFd` (an eventfd or pipe; -1 for none) becomes readable.
struct HostLookup {
    enum class Result { Found, NotFound, TimedOut, Stopped };
    Result result = Result::NotFound;
    std::uint32_t address = 0;  // network byte order, when found
};
HostLookup LookUpHost(const std::string& host, int timeoutMs, int stopFd = -1);

// The host name's first IPv4 address in dotted form; "127.0.0.1" when the lookup fails.
std::string LocalIpv4Address();

// An IPv4 address (network byte order) in dotted form.
std::string Dotted(std::uint32_t address);

}  // namespace keylark
