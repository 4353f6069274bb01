#include "net/socket_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "keying/whole_number.h"

namespace keylark {

std::uint16_t PortFromField(const std::string& text) {
    if (text.empty()) return 0;
    if (const servent* service = getservbyname(text.c_str(), nullptr)) {
        return ntohs(static_cast<std::uint16_t>(service->s_port));
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFFFu);
}

std::optional<std::uint32_t> HostAddress(const std::string& host) {
    if (host.empty()) return htonl(INADDR_ANY);
    if (std::isdigit(static_cast<unsigned char>(host[0]))) {
        in_addr address{};
        if (inet_aton(host.c_str(), &address) == 0) return std::nullopt;
        return address.s_addr;
    }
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

std::string Dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string LocalIpv4Address() {
    char name[255] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return "127.0.0.1";
    const std::uint32_t address =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return Dotted(address);
}

}  // namespace keylark
