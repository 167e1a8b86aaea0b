/*
 * Checks that a request head yields a host and port only when it is a well-formed CONNECT, and
 * that the head's length is found apart from parsing.
 */
#include "relay/ConnectRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectRequest, ReadsTheEnginesTunnelRequest) {
    const auto request = ConnectRequest::Parse(
        "CONNECT portal.kestrava.test:443 HTTP/1.1\r\nHost: portal.kestrava.test:443\r\n"
        "Proxy-Connection: keep-alive\r\nUser-Agent: x\r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->host, "portal.kestrava.test");
    EXPECT_EQ(request->port, 443);
}

TEST(ConnectRequest, TakesAnIpv6AddressWithoutItsBrackets) {
    const auto request = ConnectRequest::Parse("CONNECT [::1]:8443 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->host, "::1");
    EXPECT_EQ(request->port, 8443);
}

TEST(ConnectRequest, RefusesEverythingElse) {
    // Each head breaks one rule: the method, a missing, zero, too large or non-numeric port, an
    // IPv6 address without brackets, user info, no version, no host, and last no empty line.
    for (const char* head :
         {"GET http://portal.test/ HTTP/1.1\r\n\r\n", "CONNECT portal.test HTTP/1.1\r\n\r\n",
          "CONNECT portal.test:0 HTTP/1.1\r\n\r\n", "CONNECT portal.test:65536 HTTP/1.1\r\n\r\n",
          "CONNECT portal.test:44x HTTP/1.1\r\n\r\n", "CONNECT ::1:443 HTTP/1.1\r\n\r\n",
          "CONNECT user@portal.test:443 HTTP/1.1\r\n\r\n", "CONNECT portal.test:443\r\n\r\n",
          "CONNECT :443 HTTP/1.1\r\n\r\n", "CONNECT portal.test:443 HTTP/1.1"})
        EXPECT_FALSE(ConnectRequest::Parse(head)) << head;
}

TEST(ConnectRequest, AHeadEndsAtItsEmptyLine) {
    // The request line has 20 characters and the two line ends add 4; the bytes behind them belong
    // to the tunnel.
    EXPECT_EQ(HeadLength("CONNECT a:1 HTTP/1.1\r\n\r\n\x16\x03"), 24u);
    EXPECT_EQ(HeadLength("CONNECT a:1 HTTP/1.1\r\nHost: a"), std::nullopt);
}

} // namespace
