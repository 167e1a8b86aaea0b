/*
 * Checks how IsBeforeLogin judges the address of the last page that loaded. The answer is expected
 * to be false only for portal pages other than the start page; it is true for the start page, for
 * no address at all and for addresses outside the portal.
 */
#include "BuildSettings.h"
#include "portal/BeforeLogin.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QString lastLoaded;
    bool beforeLogin;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class BeforeLoginTest : public testing::TestWithParam<Case> {};

TEST_P(BeforeLoginTest, IsToldByTheLastPageThatLoaded) {
    EXPECT_EQ(IsBeforeLogin(GetParam().lastLoaded), GetParam().beforeLogin);
}

// The build's portal host; the rest of each address is written out.
const QString Host = KESTRAVA_PORTAL_HOST;

// Scheme, host and port must all match: /Page/kasa gives false on the portal itself but true over
// plain http, on port 8443 or on a subdomain.
INSTANTIATE_TEST_SUITE_P(
    Pages, BeforeLoginTest,
    testing::Values(
        Case{"NoPageHasLoadedYet", "", true}, Case{"TheStartPage", "https://" + Host + "/", true},
        Case{"ThePaymentPage", "https://" + Host + "/Payment/AuthenticatedPayment", false},
        Case{"AnyOtherPageOfThePortal", "https://" + Host + "/Page/kasa", false},
        Case{"APageOffThePortal", "https://elsewhere.test/", true},
        Case{"APageOffThePortalAfterLogin", "https://elsewhere.test/Payment/Receipt", true},
        Case{"ThePortalsHostOverPlainHttp", "http://" + Host + "/Page/kasa", true},
        Case{"ThePortalsHostOnAnotherPort", "https://" + Host + ":8443/Page/kasa", true},
        Case{"ASubdomainOfThePortalsHost", "https://acs." + Host + "/Page/kasa", true}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

} // namespace
