#include "portal/LoginFill.h"
#include "portal/PortalAddresses.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    int status;
    bool mainFrame;
    QString address;
    bool fill;
};

class LoginFillTest : public testing::TestWithParam<Case> {};

TEST_P(LoginFillTest, FillsOnlyTheStartPageLoadedWithStatus200InTheMainFrame) {
    const Case& c = GetParam();
    EXPECT_EQ(ShouldFillLogin(c.status, c.mainFrame, c.address), c.fill);
}

const QString Root = PortalRootUrl();
const QString Bare = "https://" + PortalHost();

INSTANTIATE_TEST_SUITE_P(
    Loads, LoginFillTest,
    testing::Values(Case{"StartPage", 200, true, Root, true},
                    Case{"StartPageAnswering404", 404, true, Root, false},
                    Case{"StartPageThatFailedToLoad", 0, true, Root, false},
                    Case{"StartPageInASubFrame", 200, false, Root, false},
                    Case{"WithQueryString", 200, true, Root + "?x=1", false},
                    Case{"WithFragment", 200, true, Root + "#giris", false},
                    Case{"WithoutFinalSlash", 200, true, Bare, false},
                    Case{"HostInUpperCase", 200, true, Root.toUpper(), false},
                    Case{"PlainHttp", 200, true, "http://" + PortalHost() + "/", false},
                    Case{"AnotherHost", 200, true, "https://elsewhere.test/", false},
                    Case{"HostAsPrefixOfAnother", 200, true, Bare + ".elsewhere.test/", false},
                    Case{"PaymentPage", 200, true, PaymentPageUrl(), false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
