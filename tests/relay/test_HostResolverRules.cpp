#include "relay/HostResolverRules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Kind = HostResolverRules::Answer::Kind;

struct Case {
    const char* rules;
    const char* host;
    int port;
    Kind kind;
    const char* mappedHost;
    int mappedPort;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "\"" << c.rules << "\" for " << c.host << ":" << c.port;
}

class HostResolverRulesTest : public testing::TestWithParam<Case> {};

TEST_P(HostResolverRulesTest, MapsAsTheEngineWould) {
    const Case& c = GetParam();
    const HostResolverRules::Answer answer = HostResolverRules::Parse(c.rules).Map(c.host, c.port);
    EXPECT_EQ(answer.kind, c.kind);
    if (c.kind == Kind::Mapped) {
        EXPECT_EQ(answer.endpoint.host, c.mappedHost);
        EXPECT_EQ(answer.endpoint.port, c.mappedPort);
    }
}

// The harness's own rule set, and the corners of the syntax.
constexpr const char* Harness = "MAP portal.kestrava.test:443 127.0.0.1:8443, "
                                "MAP elsewhere.test:443 127.0.0.1:8443, MAP * ~NOTFOUND";

INSTANTIATE_TEST_SUITE_P(
    Rules, HostResolverRulesTest,
    testing::Values(
        Case{Harness, "portal.kestrava.test", 443, Kind::Mapped, "127.0.0.1", 8443},
        Case{Harness, "PORTAL.kestrava.test", 443, Kind::Mapped, "127.0.0.1", 8443},
        Case{Harness, "elsewhere.test", 443, Kind::Mapped, "127.0.0.1", 8443},
        // The pattern's port must match; the catch-all takes the rest.
        Case{Harness, "portal.kestrava.test", 8443, Kind::NotFound, "", 0},
        Case{Harness, "bank.example", 443, Kind::NotFound, "", 0},
        // No port in the replacement: the request's own.
        Case{"MAP *.example 10.0.0.1", "acs.bank.example", 443, Kind::Mapped, "10.0.0.1", 443},
        Case{"MAP *.example 10.0.0.1", "example", 443, Kind::Unchanged, "", 0},
        Case{"MAP a.test [::1]:9000", "a.test", 443, Kind::Mapped, "::1", 9000},
        // The first rule that matches decides: an EXCLUDE keeps the host as it is.
        Case{"EXCLUDE portal.test, MAP * 127.0.0.1", "portal.test", 443, Kind::Unchanged, "", 0},
        Case{"EXCLUDE portal.test, MAP * 127.0.0.1", "other.test", 443, Kind::Mapped, "127.0.0.1",
             443},
        // Rules the engine would not take are skipped, not fatal.
        Case{"MAP a.test, BOGUS x y, MAP a.test:99999 b, MAP a.test b.test:7", "a.test", 443,
             Kind::Mapped, "b.test", 7},
        Case{"", "portal.test", 443, Kind::Unchanged, "", 0}));

} // namespace
