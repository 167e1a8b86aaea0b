/*
 * Checks which redirect rules an address triggers, and when a redirect can be skipped because it
 * would change nothing. Rules are found by text inside the address, and several can match at once;
 * the skip depends on the frame and on the exact address of the window's page. A last test ties
 * the portal's address functions to the host set for the build, on which both tables rest.
 */
#include "BuildSettings.h"
#include "portal/PortalAddresses.h"
#include "portal/RedirectRules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    const char* name;
    QString address;
    // Numbers of the matching rules in ascending order. The lists are compared element by element,
    // so {3, 1} would fail where {1, 3} is expected; an empty list means no redirect.
    QList<int> rules;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << " (" << c.address.toStdString() << ")";
}

class RedirectRulesTest : public testing::TestWithParam<Case> {};

TEST_P(RedirectRulesTest, MatchesTheRulesWhoseTextTheAddressContains) {
    EXPECT_EQ(MatchingRedirectRules(GetParam().address), GetParam().rules);
}

// The build's portal host; the rest of each address is written out.
const QString Host = KESTRAVA_PORTAL_HOST;
// Without a final slash here, unlike the constant of the same name in the login test.
const QString Root = "https://" + Host;
const QString Payment = "https://" + Host + "/Payment/AuthenticatedPayment";

// Rule 1 matches on any host and also inside a query: "/CurrentAccount?back=Admin/Home" gives {1,
// 3}. Rules 2 and 3 want the portal's host directly before the path, so Host +
// ".elsewhere.test/CurrentAccount" matches nothing. Case counts: "/admin/home" gives an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RedirectRulesTest,
    testing::Values(
        Case{"AdminHome", Root + "/Admin/Home", {1}},
        Case{"AdminHomeWithQuery", Root + "/Admin/Home?tab=2", {1}},
        Case{"AdminHomeOnAnotherHost", "https://elsewhere.test/x/Admin/Home", {1}},
        Case{"AdminHomeInLowerCase", Root + "/admin/home", {}},
        Case{"VPosTransaction", Root + "/VPosTransaction/Index", {2}},
        Case{"CurrentAccount", Root + "/CurrentAccount/Detail/7", {3}},
        Case{"VPosTransactionOnAnotherHost", "https://elsewhere.test/VPosTransaction/Index", {}},
        Case{"CurrentAccountOnAnotherHost", "https://elsewhere.test/CurrentAccount", {}},
        Case{"HostOnlyAsSubdomainPrefix", "https://" + Host + ".elsewhere.test/CurrentAccount", {}},
        Case{"AdminHomeAndCurrentAccount", Root + "/CurrentAccount?back=Admin/Home", {1, 3}},
        Case{"PaymentPage", Payment, {}}, Case{"StartPage", Root + "/", {}},
        Case{"Blank", "about:blank", {}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

struct PlaceCase {
    const char* name;
    // False for the main frame, where the redirect is never skipped, even on the payment page.
    bool isSubFrameOfTheWindowsPage;
    QString windowsPageAddress;
    bool changesNothing;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name << " (" << c.windowsPageAddress.toStdString() << ")";
}

class RedirectPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(RedirectPlaceTest, SkipsOnlyASubFrameOfThePaymentPageItself) {
    EXPECT_EQ(RedirectChangesNothing(GetParam().isSubFrameOfTheWindowsPage,
                                     GetParam().windowsPageAddress),
              GetParam().changesNothing);
}

// The window's page must equal the payment address in full: with "?id=7" added the redirect is
// carried out.
INSTANTIATE_TEST_SUITE_P(
    Frames, RedirectPlaceTest,
    testing::Values(PlaceCase{"SubFrameOfThePaymentPage", true, Payment, true},
                    PlaceCase{"MainFrameWhileOnThePaymentPage", false, Payment, false},
                    PlaceCase{"SubFrameOfAnotherPage", true, Root + "/Frame", false},
                    PlaceCase{"SubFrameOfThePaymentPageWithAQuery", true, Payment + "?id=7", false},
                    PlaceCase{"SubFrameOfThePaymentPageOnAnotherHost", true,
                              "https://elsewhere.test/Payment/AuthenticatedPayment", false},
                    PlaceCase{"SubFrameOfAStartingWindow", true, "about:blank", false}),
    [](const testing::TestParamInfo<PlaceCase>& paramInfo) { return paramInfo.param.name; });

// Other tests build their addresses from PortalHost(), so they would agree with a wrong host. This
// one compares with the build setting itself.
TEST(PortalAddresses, AreTheStartAndPaymentPagesOfTheBuildsHost) {
    EXPECT_EQ(PortalHost(), Host);
    EXPECT_EQ(PortalRootUrl(), "https://" + Host + "/");
    EXPECT_EQ(PaymentPageUrl(), "https://" + Host + "/Payment/AuthenticatedPayment");
}

} // namespace
