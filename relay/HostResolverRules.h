#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a host name goes, as the engine's --host-resolver-rules say: "MAP pattern replacement"
// and "EXCLUDE pattern", comma-separated, the first rule that matches deciding. A pattern is a
// host name with '*' for any run of characters, optionally with ":port"; a replacement a host
// (or "[IPv6]") with an optional ":port", or "~NOTFOUND". Rules the engine would not take are
// skipped, as it skips them.
class HostResolverRules {
public:
    struct Endpoint {
        std::string host;
        int port = 0;
    };
    // What a rule makes of a host and port: kept as they are, sent elsewhere, or not found.
    struct Answer {
        enum class Kind { Unchanged, Mapped, NotFound } kind = Kind::Unchanged;
        Endpoint endpoint;
    };

    static HostResolverRules Parse(std::string_view rules);

    Answer Map(const std::string& host, int port) const;

private:
    struct Rule {
        bool exclude = false;
        std::string hostPattern;
        std::optional<int> portPattern;
        bool notFound = false;
        std::string replacementHost;
        std::optional<int> replacementPort;
    };
    std::vector<Rule> rules_;
};
