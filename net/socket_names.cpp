// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "net/socket_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "keying/whole_number.h"

namespace keylark {

// Turns port and host text into numbers for sockets, and addresses back into text. HostAddress and
// LookUpHost share one split: an empty or digit-led host is parsed on the spot, any other goes to
// the system resolver, which may block. LookUpHost therefore runs the resolver on a detached
// thread and polls an eventfd for its answer, sharing a reference-counted Lookup with it.
// Addresses stay in network byte order throughout, while ports are returned in host order.
std::uint16_t PortFromField(const std::string& text) {
    if (text.empty()) return 0;
    if (const servent* service = getservbyname(text.c_str(), nullptr)) {
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    // Going through unsigned keeps the low 16 bits of negative numbers too: 65616 gives port 80,
    // and -1 gives 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFFFu);
}

namespace {

// The first IPv4 address of a name, from the system's resolver (which may take its time).
std::optional<std::uint32_t> ResolveName(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t address =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

bool IsDottedForm(const std::string& host) {
    // The first character alone decides, so a name such as "1host" is never resolved and fails as
    // a malformed address.
    return host.empty() || std::isdigit(static_cast<unsigned char>(host[0]));
}

// A dotted address or the empty host, read at once.
std::optional<std::uint32_t> DottedAddress(const std::string& host) {
    if (host.empty()) return htonl(INADDR_ANY);
    in_addr address{};
    // inet_aton returns 0 for malformed text; it also accepts short forms, so "127.1" is
    // 127.0.0.1.
    if (inet_aton(host.c_str(), &address) == 0) return std::nullopt;
    return address.s_addr;
}

// One lookup on a thread of its own, which outlives a caller that stops waiting: it shares this
// state, and the last of the two to let go of it closes the descriptor.
struct Lookup {
    Lookup() : doneFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Lookup() {
        if (doneFd >= 0) close(doneFd);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    const int doneFd;  // readable once the answer is in
    std::mutex mutex;
    std::optional<std::uint32_t> address;  // guarded by mutex
};

}  // namespace

std::optional<std::uint32_t> HostAddress(const std::string& host) {
    return IsDottedForm(host) ? DottedAddress(host) : ResolveName(host);
}

HostLookup LookUpHost(const std::string& host, int timeoutMs, int stopFd) {
    using Result = HostLookup::Result;
    const auto answer = [](const std::optional<std::uint32_t>& address) {
        return address ? HostLookup{Result::Found, *address} : HostLookup{Result::NotFound, 0};
    };
    if (IsDottedForm(host)) return answer(DottedAddress(host));
    auto lookup = std::make_shared<Lookup>();
    // Without a descriptor there is nothing to poll, so the lookup runs on the caller's thread,
    // bound by neither the timeout nor stopFd.
    if (lookup->doneFd < 0) return answer(ResolveName(host));
    // Both captures are copies, because the thread may still run after the caller has returned.
    std::thread([lookup, host] {
        const std::optional<std::uint32_t> address = ResolveName(host);
        {
            // The answer is stored before the descriptor is signalled, so a woken caller finds it
            // in place.
            std::lock_guard lock(lookup->mutex);
            lookup->address = address;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(lookup->doneFd, &one, sizeof one);
    }).detach();

    pollfd waits[2] = {{lookup->doneFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // The deadline is fixed once, so retries after a signal do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        const int ready =
            poll(waits, stopFd >= 0 ? 2 : 1, static_cast<int>(std::max<long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        // The answer is checked first, so it wins when the stop descriptor is ready as well.
        if (ready > 0 && waits[0].revents != 0) {
            std::lock_guard lock(lookup->mutex);
            return answer(lookup->address);
        }
        if (ready > 0 && waits[1].revents != 0) return {Result::Stopped, 0};
        return {Result::TimedOut, 0};
    }
}

std::string Dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string LocalIpv4Address() {
    char name[255] = {};
    // The buffer's last byte stays zero, so even a truncated name is terminated.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // This lookup runs on the calling thread with no time bound of its own.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return "127.0.0.1";
    const std::uint32_t address =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return Dotted(address);
}

}  // namespace keylark
