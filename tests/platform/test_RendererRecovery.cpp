/*
 * Feeds RendererRecovery a list of death times and compares the actions it answers with. The
 * expected escalation is reload, then start page, then stop, until a long enough quiet gap brings
 * it back to reload. Each case gets a fresh object, because an answer depends on the deaths before
 * it.
 */
#include "platform/RendererRecovery.h"

#include <gtest/gtest.h>

namespace {

using Action = RendererRecovery::Action;

struct Case {
    const char* name;
    // Times are handed in as plain numbers, so a case needs no real waiting. There must be one
    // expected action per death.
    std::vector<qint64> deathsAtMs;
    std::vector<Action> actions;
};

class RendererRecoveryTest : public testing::TestWithParam<Case> {};

TEST_P(RendererRecoveryTest, ReloadsThenOpensTheStartPageThenStops) {
    RendererRecovery recovery;
    std::vector<Action> actions;
    for (qint64 at : GetParam().deathsAtMs)
        actions.push_back(recovery.OnRendererDied(at));
    EXPECT_EQ(actions, GetParam().actions);
}

constexpr qint64 Quiet = RendererRecovery::QuietPeriodMs;

// The quiet gaps are one millisecond longer than the period: after deaths at 0, 1 and 2, the one
// at 2 + Quiet + 1 gets Reload again.
INSTANTIATE_TEST_SUITE_P(
    Deaths, RendererRecoveryTest,
    testing::Values(Case{"Once", {1000}, {Action::Reload}},
                    Case{"TwiceAtOnce", {1000, 1500}, {Action::Reload, Action::OpenStartPage}},
                    Case{"OverAndOver",
                         {1000, 1500, 2000, 2500},
                         {Action::Reload, Action::OpenStartPage, Action::Stop, Action::Stop}},
                    Case{"AgainAfterAQuietPeriod",
                         {1000, 1000 + Quiet + 1, 1000 + 2 * Quiet + 2},
                         {Action::Reload, Action::Reload, Action::Reload}},
                    Case{"StoppedUntilQuietAgain",
                         {0, 1, 2, 2 + Quiet + 1},
                         {Action::Reload, Action::OpenStartPage, Action::Stop, Action::Reload}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
