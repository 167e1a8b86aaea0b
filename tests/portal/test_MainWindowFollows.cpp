/*
 * Checks whether the main window follows a navigation, given who started it, where it leads and
 * what the window shows now. The rows fit two ways to a yes: the target is the portal, or the
 * initiator has the same origin as the page in the window. The rest are near misses of those two,
 * such as a look-alike portal address or a popup's page trying to take over the window. Each row
 * passes through one parameterised test, and no state is carried between rows.
 */
#include "portal/MainWindowFollows.h"
#include "portal/PortalAddresses.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// No final slash, so that rows can append a path. Rows that alter the host's end or its scheme
// build the address from PortalHost() instead.
const QString Portal = "https://" + PortalHost();

struct FollowCase {
    const char* name;
    // Empty when the initiator is unknown. That must not pass for the window's own page: to
    // another host the answer is false even while the window is already on that host.
    QString initiator;
    QString target;
    // The page in the main window at that moment; empty stands for the blank page, which matches
    // no initiator.
    QString window;
    bool follows;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside FollowCase; without
// it a failure would print the struct as raw bytes.
void PrintTo(const FollowCase& c, std::ostream* out) {
    *out << c.name << " (from \"" << c.initiator.toStdString() << "\" to \""
         << c.target.toStdString() << "\" while on \"" << c.window.toStdString() << "\")";
}

class MainWindowFollowsTest : public testing::TestWithParam<FollowCase> {};

TEST_P(MainWindowFollowsTest, OtherOriginsMayOnlySendTheMainWindowToThePortal) {
    EXPECT_EQ(MainWindowFollows(QUrl(GetParam().initiator), QUrl(GetParam().target),
                                QUrl(GetParam().window)),
              GetParam().follows);
}

INSTANTIATE_TEST_SUITE_P(
    Navigations, MainWindowFollowsTest,
    testing::Values(
        FollowCase{"UnknownOriginToAnotherHost", "", "https://elsewhere.test/", Portal + "/",
                   false},
        FollowCase{"UnknownOriginToThePortal", "", Portal + "/Payment/Result",
                   "https://acs.banka.example/step", true},
        FollowCase{"UnknownOriginWhileOnAnotherHost", "", "https://acs.banka.example/next",
                   "https://acs.banka.example/step", false},
        FollowCase{"NoAddressAsTarget", "", "", Portal + "/", false},
        FollowCase{"PortalBlobAsTarget", "", Portal + "/0c2e-41", "https://evil.test/", true},
        FollowCase{"PortalHostWithTrailingDot", "https://evil.test/",
                   "https://" + PortalHost() + "./", Portal + "/", false},
        FollowCase{"PortalHostOnAnotherPort", "https://evil.test/",
                   "https://" + PortalHost() + ":8443/", Portal + "/", false},
        FollowCase{"PortalHostAsUserName", "https://evil.test/",
                   "https://" + PortalHost() + "@evil.test/", Portal + "/", false},
        FollowCase{"IpAddress", "https://evil.test/", "https://127.0.0.1/", Portal + "/", false},
        FollowCase{"PortalLinkToAnotherHost", Portal + "/", "https://acs.banka.example/",
                   Portal + "/Payment/Form", true},
        FollowCase{"OtherHostsPageMovesOn", "https://acs.banka.example/",
                   "https://acs2.banka.example/", "https://acs.banka.example/step", true},
        FollowCase{"OtherHostBackToThePortal", "https://acs.banka.example/",
                   Portal + "/Payment/Result", "https://acs.banka.example/step", true},
        FollowCase{"PopupOnAnotherHostToThePortal", "https://acs.banka.example/",
                   Portal + "/Payment/Result", Portal + "/Payment/Form", true},
        FollowCase{"PopupOnAnotherHostTakesOver", "https://elsewhere.test/",
                   "https://evil.test/p/fake", Portal + "/Payment/Form", false},
        FollowCase{"PopupOnAnotherHostToItsOwnHost", "https://evil.test/",
                   "https://evil.test/p/fake", Portal + "/", false},
        FollowCase{"ThirdHostWhileOnAnotherHost", "https://evil.test/", "https://evil.test/p/fake",
                   "https://acs.banka.example/step", false},
        FollowCase{"PortalOverPlainHttpAsTarget", "https://evil.test/",
                   "http://" + PortalHost() + "/", Portal + "/", false},
        FollowCase{"InitiatorOnAnotherPortOfTheWindowsHost", "https://elsewhere.test:8443/",
                   "https://evil.test/", "https://elsewhere.test/", false},
        FollowCase{"WhileOnTheBlankPage", "https://evil.test/", "https://evil.test/", "", false}),
    [](const testing::TestParamInfo<FollowCase>& paramInfo) { return paramInfo.param.name; });

} // namespace
