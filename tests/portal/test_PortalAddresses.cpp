/*
 * Checks which addresses count as the portal: https, the portal's exact host and the default port,
 * with any path. Each address is parsed to a QUrl first, so the answer concerns its parts and not
 * its spelling. This is looser than the start page comparison used for filling the login, where
 * capitals already make a difference.
 */
#include "portal/PortalAddresses.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString Portal = "https://" + PortalHost();

struct PortalCase {
    const char* name;
    QString address;
    bool isPortal;
};

void PrintTo(const PortalCase& c, std::ostream* out) {
    *out << c.name << " (" << c.address.toStdString() << ")";
}

class PortalAddressTest : public testing::TestWithParam<PortalCase> {};

TEST_P(PortalAddressTest, IsThePortalOnlyOverHttpsOnItsHostAndPort) {
    EXPECT_EQ(IsPortalAddress(QUrl(GetParam().address)), GetParam().isPortal);
}

// QUrl lowers the host's case and 443 is the default port for https, so both of those rows are the
// portal. A trailing dot makes another host name. LookAlikeHost swaps each Latin a for the
// Cyrillic letter U+0430, so the build's host must contain an a; otherwise the row would be the
// real portal and fail.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PortalAddressTest,
    testing::Values(PortalCase{"StartPage", Portal + "/", true},
                    PortalCase{"PaymentPage", Portal + "/Payment/AuthenticatedPayment", true},
                    PortalCase{"HostInCapitals", "https://" + PortalHost().toUpper() + "/x", true},
                    PortalCase{"DefaultPortWrittenOut", Portal + ":443/x", true},
                    PortalCase{"OtherPort", Portal + ":8443/x", false},
                    PortalCase{"PlainHttp", "http://" + PortalHost() + "/", false},
                    PortalCase{"SubdomainOfThePortal", "https://www." + PortalHost() + "/", false},
                    PortalCase{"PortalHostAsPrefix", Portal + ".evil.test/", false},
                    PortalCase{"PortalHostInThePath", "https://evil.test/" + PortalHost(), false},
                    PortalCase{"PortalHostAsUserName", "https://" + PortalHost() + "@evil.test/",
                               false},
                    PortalCase{"OtherHost", "https://elsewhere.test/", false},
                    PortalCase{"TrailingDot", "https://" + PortalHost() + "./", false},
                    PortalCase{"LookAlikeHost",
                               "https://" + PortalHost().replace('a', QChar(0x0430)) + "/", false},
                    PortalCase{"IpAddress", "https://127.0.0.1/", false},
                    PortalCase{"Blank", "about:blank", false}, PortalCase{"Nothing", "", false}),
    [](const testing::TestParamInfo<PortalCase>& paramInfo) { return paramInfo.param.name; });

} // namespace
