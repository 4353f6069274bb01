// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A peer of the receiver on the loopback interface, for the network tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace keylark::testing {

// A connected TCP socket to 127.0.0.1:port; -1 when the connection was refused.
int ConnectLoopback(std::uint16_t port);

// Writes every byte; false when the connection failed first.
bool SendAll(int fd, std::string_view bytes);

// How the far end ended the connection.
enum class Closed { InOrder, Reset, TimedOut };
// Reads (and drops) until the far end closes, for at most timeoutMs.
Closed WaitClosed(int fd, int timeoutMs);

// Peers that all connect first, then (once `connected` has returned) send at the same moment,
// each its own lines ("pK n " padded to `lineBytes` with the line break), `bytes` in all; each
// stops where the receiver cuts it off. Returns once the receiver has closed every connection.
void FloodAtOnce(std::uint16_t port, int peers, std::size_t bytes, std::size_t lineBytes,
                 const std::function<void()>& connected);

// A port on 127.0.0.1 that nothing listens on just now.
std::uint16_t FreePort();

}  // namespace keylark::testing
