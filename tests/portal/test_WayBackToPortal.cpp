/*
 * Checks which portal page the user is led back to, given the last portal address that was shown.
 * Only two answers occur: the start page while nothing or only the start page has been seen, and
 * the payment page after anything else.
 */
#include "portal/PortalAddresses.h"
#include "portal/WayBackToPortal.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString Portal = "https://" + PortalHost();

struct WayBackCase {
    const char* name;
    QString lastPortalAddress;
    QString wayBack;
};

void PrintTo(const WayBackCase& c, std::ostream* out) {
    *out << c.name << " (" << c.lastPortalAddress.toStdString() << ")";
}

class WayBackTest : public testing::TestWithParam<WayBackCase> {};

TEST_P(WayBackTest, LeadsToThePaymentPageOnceThePortalShowedMoreThanItsStartPage) {
    EXPECT_EQ(WayBackToPortal(QUrl(GetParam().lastPortalAddress)), GetParam().wayBack);
}

// The last address only selects the answer and is not returned itself: after "/Page/kasa" the way
// back is the payment page.
INSTANTIATE_TEST_SUITE_P(
    LastPages, WayBackTest,
    testing::Values(WayBackCase{"NoPortalPageYet", "", Portal + "/"},
                    WayBackCase{"StartPage", Portal + "/", Portal + "/"},
                    WayBackCase{"PaymentPage", Portal + "/Payment/AuthenticatedPayment",
                                Portal + "/Payment/AuthenticatedPayment"},
                    WayBackCase{"AnyOtherPage", Portal + "/Page/kasa",
                                Portal + "/Payment/AuthenticatedPayment"}),
    [](const testing::TestParamInfo<WayBackCase>& paramInfo) { return paramInfo.param.name; });

} // namespace
