/*
 * Checks the decision whether the login form may be filled in, from a load's HTTP status, its
 * frame and its address. The table has one row that allows filling, the start page with status 200
 * in the main frame, and each other row changes just one of the three inputs. A wrong answer
 * therefore points at the condition that was lost.
 */
#include "BuildSettings.h"
#include "portal/LoginFill.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    const char* name;
    int status;
    bool mainFrame;
    // Compared as text, so spellings of the same URL count as different addresses.
    QString address;
    bool fill;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << " (" << c.status << (c.mainFrame ? ", main frame, " : ", sub-frame, ")
         << c.address.toStdString() << ")";
}

class LoginFillTest : public testing::TestWithParam<Case> {};

TEST_P(LoginFillTest, FillsOnlyTheStartPageLoadedWithStatus200InTheMainFrame) {
    const Case& c = GetParam();
    EXPECT_EQ(ShouldFillLogin(c.status, c.mainFrame, c.address), c.fill);
}

// The build's portal host; the rest of each address is written out.
const QString Host = KESTRAVA_PORTAL_HOST;
// Root ends in a slash and is the one address that gets filled.
const QString Root = "https://" + Host + "/";
// Bare has no final slash, so a row can append a path or, as in Bare + ".elsewhere.test/", turn
// the portal's host into the beginning of a foreign one.
const QString Bare = "https://" + Host;

// Root.toUpper() names the same server by URL rules but must still answer false.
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
                    Case{"PlainHttp", 200, true, "http://" + Host + "/", false},
                    Case{"AnotherHost", 200, true, "https://elsewhere.test/", false},
                    Case{"HostAsPrefixOfAnother", 200, true, Bare + ".elsewhere.test/", false},
                    Case{"PaymentPage", 200, true, Bare + "/Payment/AuthenticatedPayment", false}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

} // namespace
