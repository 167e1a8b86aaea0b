#pragma once
#include <optional>
#include <string>
#include <string_view>

// The head of a proxy request as the engine sends it for an https:// address:
// "CONNECT host:port HTTP/1.1", header lines, an empty line.
struct ConnectRequest {
    std::string host; // an IPv6 address without its brackets
    int port = 0;

    // None for anything else: another method, a target without a port, a malformed head.
    static std::optional<ConnectRequest> Parse(std::string_view head);
};

// Where a request's head ends (just past its empty line) in what has arrived; none until then.
std::optional<size_t> HeadLength(std::string_view received);
