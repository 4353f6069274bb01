#pragma once

// The network sender: one connection per message.

#include <cstdint>
#include <string>
#include <string_view>

namespace keylark {

struct SendLimits {
    int connectTimeoutMs = 5000;  // a peer that does not answer the connect [ms]
    int stallTimeoutMs = 5000;    // a peer that takes no bytes for this long [ms]
};

// Connects to host:port (host as HostAddress() reads it), sends every byte of the message, shuts
// the connection down both ways and closes it. Blocks the caller for at most the limits.
// Throws KeylarkError (in the user's language) when the message could not be sent: no address,
// port 0, no connection, or a connection that failed before every byte was written.
void SendMessage(const std::string& host, std::uint16_t port, std::string_view bytes,
                 SendLimits limits = {});

}  // namespace keylark
