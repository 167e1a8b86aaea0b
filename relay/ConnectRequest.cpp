/*
 * Finds the end of a proxy request's head and takes host and port from its first line. HeadLength
 * is tried as bytes arrive; once it gives a length, Parse reads the request line alone and ignores
 * the header lines.
 */
#include "relay/ConnectRequest.h"

#include <charconv>

std::optional<size_t> HeadLength(std::string_view received) {
    const size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    // The blank line counts as part of the head: "A\r\n\r\n" gives 1 + 4 = 5.
    return end + 4;
}

std::optional<ConnectRequest> ConnectRequest::Parse(std::string_view head) {
    const size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string_view::npos)
        return std::nullopt;
    std::string_view line = head.substr(0, lineEnd);
    constexpr std::string_view method = "CONNECT ";
    if (!line.starts_with(method))
        return std::nullopt;
    line.remove_prefix(method.size());
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || !line.substr(space + 1).starts_with("HTTP/1."))
        return std::nullopt;
    const std::string_view target = line.substr(0, space);
    const size_t colon = target.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = target.substr(0, colon);
    if (host.starts_with('[')) {
        if (!host.ends_with(']') || host.size() < 3)
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        // Without brackets a further colon would leave host and port ambiguous: ::1:443 is
        // refused, while [::1]:443 gives ::1 and 443.
        return std::nullopt;
    }
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@')
            return std::nullopt;
    const std::string_view portText = target.substr(colon + 1);
    int port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so the check of end is what
    // refuses "443x"; an overflow shows in error.
    if (error != std::errc() || end != portText.data() + portText.size() || port <= 0 ||
        port > 65535)
        return std::nullopt;
    return ConnectRequest{std::string(host), port};
}
