/*
 * Feeds PageDialogs a list of box times in milliseconds and compares the whole list of offers it
 * returns. Each case starts from a new object and calls Next once per time, in order, because an
 * answer depends on the boxes before it. A separate test covers Block, which holds across a 50 s
 * gap and ends with Reset.
 */
#include "browser/PageDialogs.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Offer = PageDialogs::Offer;

struct Case {
    // Also the suffix of the test's name, so it must be unique and hold only characters googletest
    // accepts there.
    const char* name;
    std::vector<qint64> boxesAtMs;
    std::vector<Offer> offers;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PageDialogsTest : public testing::TestWithParam<Case> {};

TEST_P(PageDialogsTest, OffersTheWayOutFromTheThirdBoxOfARun) {
    PageDialogs dialogs;
    std::vector<Offer> offers;
    for (qint64 at : GetParam().boxesAtMs)
        offers.push_back(dialogs.Next(at));
    EXPECT_EQ(offers, GetParam().offers);
}

// Boxes closer together than 10 s count as one run.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PageDialogsTest,
    testing::Values(
        Case{"One", {1000}, {Offer::Plain}},
        Case{"TwoAtOnce", {1000, 1100}, {Offer::Plain, Offer::Plain}},
        Case{"ThreeAtOnce", {1000, 1100, 1200}, {Offer::Plain, Offer::Plain, Offer::WithWayOut}},
        Case{"ALoop",
             {0, 10, 20, 30, 40},
             {Offer::Plain, Offer::Plain, Offer::WithWayOut, Offer::WithWayOut, Offer::WithWayOut}},
        Case{"ThirdJustWithinTenSecondsOfTheFirst",
             {0, 5000, 9999},
             {Offer::Plain, Offer::Plain, Offer::WithWayOut}},
        Case{"ThirdTenSecondsAfterTheFirst",
             {0, 5000, 10000},
             {Offer::Plain, Offer::Plain, Offer::Plain}},
        Case{"ThreeFarApart", {0, 10000, 20000}, {Offer::Plain, Offer::Plain, Offer::Plain}},
        Case{"ARunThenAQuietSpell",
             {0, 10, 20, 10021},
             {Offer::Plain, Offer::Plain, Offer::WithWayOut, Offer::Plain}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

TEST(PageDialogs, BlockedUntilReset) {
    PageDialogs dialogs;
    dialogs.Block();
    EXPECT_EQ(dialogs.Next(0), Offer::Blocked);
    // 50 s is far beyond the gap that ends a run, so quiet time alone does not lift a block.
    EXPECT_EQ(dialogs.Next(50000), Offer::Blocked);
    dialogs.Reset();
    EXPECT_EQ(dialogs.Next(50000), Offer::Plain);
}

} // namespace
