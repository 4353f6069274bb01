/*
 * Measures the text without a final CR LF: "ab" plus CR LF gives 2.
 */
#include "net/received_text.h"

namespace keylark {

std::int32_t LengthAtMessageEnd(std::string_view codes) {
    const auto length = static_cast<std::int32_t>(codes.size());
    return codes.ends_with("\r\n") ? length - 2 : length;
}

}  // namespace keylark
