/*
 * Plays scripted sequences of page events to a RetrySchedule and compares what it answers to each
 * failure: a retry with its delay and address, or nothing. Steps go in order through Play, which
 * calls the schedule's event methods; the schedule remembers the backoff, the last loaded page,
 * the last retry and whether a form led to the current page. After the steps, the tests ask where
 * a reload should go instead, which depends on that remembered state. Separate tests cover the
 * question put to the program about a form's page and the list of error codes worth retrying.
 */
#include "recovery/RetrySchedule.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Retry = RetrySchedule::Retry;
using Answer = std::optional<Retry>;

// Made-up addresses, independent of the build's portal host: the schedule learns which pages
// matter only from the FallbackPages it is given.
const QString Start = "https://portal.test/";
const QString Payment = "https://portal.test/Payment/AuthenticatedPayment";
const QString Page = "https://portal.test/Page/kasa";
const QString Submit = "https://portal.test/Payment/Submit";
const QString Receipt = "https://portal.test/Payment/Receipt";

// The default for failed steps, a code that is retried, so that a row names a code only when it
// matters.
constexpr int Refused = -102;

// What the program tells the schedule here: a page that keeps dying goes to the start page, and a
// form's page to the start page while none or only the start page has loaded, to the payment
// page after any other. (Which pages are before login is the portal's rule, tested with it.)
FallbackPages Portal() {
    // The first member is the fixed page for renderer deaths, the second a function called with
    // the last loaded address. After Receipt has loaded it returns Payment; after nothing or Start
    // it returns Start.
    return {{Start, "Başlangıç sayfasına dön"}, [](const QString& lastLoaded) {
                return lastLoaded.isEmpty() || lastLoaded == Start
                           ? FallbackPage{Start, "Başlangıç sayfasına dön"}
                           : FallbackPage{Payment, "Ödeme sayfasını aç"};
            }};
}

// One thing the page reports, at a time in ms.
struct Step {
    // The first three are accepted navigations and differ in what they do to a form: Form marks
    // the page as reached by one, RedirectOrReload keeps the mark, and Navigate clears it. Retried
    // reports that a retry has really begun, not that one was asked for.
    enum Kind { Form, RedirectOrReload, Navigate, Loaded, Failed, Died, Retried } kind;
    // Passed on only for Died and Retried. On Loaded and Failed steps the number merely shows the
    // order to the reader.
    qint64 atMs = 0;
    // The defaults let a row write just {Step::Form} or {Step::Retried, 1'000}.
    QString url = {};
    int errorCode = Refused;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // What each Failed and Died step answers, in order.
    std::vector<Answer> answers;
    // Rows for a popup pass an empty FallbackPages{}, which has neither a start page nor a
    // function to ask.
    FallbackPages fallbacks = Portal();
    // Where the cashier may leave the page for, when it was reached by a form.
    std::optional<QString> wayOut = std::nullopt;
};

// The name is enough, since it leads straight to the row with its steps.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

// Readable failure messages.
void PrintTo(const RetrySchedule::Retry& retry, std::ostream* out) {
    *out << "retry in " << retry.delayMs << " ms: " << retry.url.toStdString();
}

namespace {

// Plays the steps to the schedule; what each Failed and Died step answers.
std::vector<Answer> Play(RetrySchedule& schedule, const std::vector<Step>& steps) {
    // Grows only on Failed and Died, so its length equals the number of those steps; a
    // std::nullopt entry means the page is to stay as it is.
    std::vector<Answer> answers;
    for (const Step& step : steps) {
        // There is no default branch, so a compiler that warns about unhandled enumerators will
        // point here when a Kind is added.
        switch (step.kind) {
        case Step::Form:
            schedule.OnNavigationAccepted(RetrySchedule::Navigation::Form);
            break;
        case Step::RedirectOrReload:
            schedule.OnNavigationAccepted(RetrySchedule::Navigation::RedirectOrReload);
            break;
        case Step::Navigate:
            schedule.OnNavigationAccepted(RetrySchedule::Navigation::Other);
            break;
        case Step::Loaded:
            schedule.OnLoadSucceeded(step.url);
            break;
        case Step::Failed:
            // No time is passed: the backoff for failed loads depends on how many came before, not
            // on when.
            answers.push_back(schedule.OnLoadFailed(step.url, step.errorCode));
            break;
        case Step::Died:
            answers.push_back(schedule.OnRendererDied(step.atMs, step.url));
            break;
        case Step::Retried:
            // The moment from which a later death is judged to be soon or not, so a row about
            // repeated deaths needs this step between them.
            schedule.OnRetryStarted(step.atMs);
            break;
        }
    }
    return answers;
}

// A load that fails at atMs and whose retry starts as soon as asked.
std::vector<Step> FailedAndRetried(const std::vector<qint64>& times, const QString& url) {
    // The retry is reported in the same millisecond as the failure instead of after the delay
    // asked for. That is enough because the delay grows with each failure, whatever time has
    // passed.
    std::vector<Step> steps;
    for (qint64 at : times) {
        steps.push_back({Step::Failed, at, url});
        steps.push_back({Step::Retried, at});
    }
    return steps;
}

// Lets a row continue a generated run of failures with steps written out by hand.
std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A page that died, was reloaded and loaded, and died again afterMs after its reload: the second
// death's answer.
Case DiedAfterItsReload(const char* name, qint64 afterMs, Retry second) {
    // The clock runs from the start of the reload at 1'000 ms, not from the first death at 0 or
    // the load at 1'100. The second death therefore falls at 1'000 + afterMs, and afterMs should
    // be above 100 to keep the steps in order. The first answer is the same in each use; only the
    // second is under test.
    return Case{name,
                {{Step::Died, 0, Page},
                 {Step::Retried, 1'000},
                 {Step::Loaded, 1'100, Page},
                 {Step::Died, 1'000 + afterMs, Page}},
                {Retry{1'000, Page}, second}};
}

class RetryScheduleTest : public testing::TestWithParam<Case> {};

TEST_P(RetryScheduleTest, AnswersEachFailureWithTheRetryToMake) {
    RetrySchedule schedule(GetParam().fallbacks);
    // Must come before the next check, which reads the state that the last step left behind.
    EXPECT_EQ(Play(schedule, GetParam().steps), GetParam().answers);
    EXPECT_EQ(schedule.InsteadOfReload(), GetParam().wayOut);
}

// The delay doubles from 1'000 to 16'000 ms, and the next step is held at 30'000 instead of
// 32'000, without end. A successful load sets it back to 1'000. A failure on another address does
// not: after two failures of Page, a failed Start waits 4'000 ms and is itself the address
// retried. Codes -202 and 404 get no retry.
INSTANTIATE_TEST_SUITE_P(
    Outages, RetryScheduleTest,
    testing::Values(
        Case{"BacksOffToThirtySecondsAndNeverGivesUp",
             FailedAndRetried({0, 1, 2, 3, 4, 5, 6, 7}, Page),
             {Retry{1'000, Page}, Retry{2'000, Page}, Retry{4'000, Page}, Retry{8'000, Page},
              Retry{16'000, Page}, Retry{30'000, Page}, Retry{30'000, Page}, Retry{30'000, Page}}},
        Case{"ASuccessfulLoadStartsTheBackoffAgain",
             Join({FailedAndRetried({0, 1, 2}, Page),
                   {{Step::Loaded, 3, Page}, {Step::Failed, 4, Page}}}),
             {Retry{1'000, Page}, Retry{2'000, Page}, Retry{4'000, Page}, Retry{1'000, Page}}},
        Case{"AFailureWithoutASuccessGoesOnWithTheBackoff",
             Join({FailedAndRetried({0, 1}, Page), {{Step::Failed, 2, Start}}}),
             {Retry{1'000, Page}, Retry{2'000, Page}, Retry{4'000, Start}}},
        Case{"ACertificateErrorIsNeverRetried", {{Step::Failed, 0, Start, -202}}, {std::nullopt}},
        Case{"AnHttpErrorIsNeverRetried", {{Step::Failed, 0, Page, 404}}, {std::nullopt}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

// Unlike with failed loads, a successful load does not reset the delay here, since a page can load
// and then die again. In the three-seconds row the deaths come 2'000, 1'000 and 3'000 ms after
// their reloads, all soon, so the delays go 1'000, 2'000, 4'000, 8'000 and the target changes to
// Start. A death exactly SoonAfterRetryMs after the reload is still soon; one millisecond later it
// counts as a first death. A retry after a failed load does not count as a reload after a death.
INSTANTIATE_TEST_SUITE_P(
    RendererDeaths, RetryScheduleTest,
    testing::Values(Case{"OnceReloadsThePage", {{Step::Died, 1'000, Page}}, {Retry{1'000, Page}}},
                    Case{"ThreeSecondsApartGoToTheStartPageAndBackOff",
                         {{Step::Loaded, 0, Page},
                          {Step::Died, 1'000, Page},
                          {Step::Retried, 2'000},
                          {Step::Loaded, 2'100, Page},
                          {Step::Died, 4'000, Page},
                          {Step::Retried, 6'000},
                          {Step::Loaded, 6'100, Start},
                          {Step::Died, 7'000, Start},
                          {Step::Retried, 11'000},
                          {Step::Loaded, 11'100, Start},
                          {Step::Died, 14'000, Start}},
                         {Retry{1'000, Page}, Retry{2'000, Start}, Retry{4'000, Start},
                          Retry{8'000, Start}}},
                    DiedAfterItsReload("AtTheBoundOfSoonGoesToTheStartPage",
                                       RetrySchedule::SoonAfterRetryMs, Retry{2'000, Start}),
                    DiedAfterItsReload("AfterAQuietPeriodReloadThePageAtOnceAgain",
                                       RetrySchedule::SoonAfterRetryMs + 1, Retry{1'000, Page}),
                    Case{"SoonAfterANetworkRetryIsAFirstDeath",
                         {{Step::Failed, 0, Page},
                          {Step::Retried, 1'000},
                          {Step::Loaded, 1'100, Page},
                          {Step::Died, 2'000, Page}},
                         {Retry{1'000, Page}, Retry{1'000, Page}}},
                    Case{"InAPopupDyingAgainReloadsThePageItself",
                         {{Step::Died, 0, Page}, {Step::Retried, 1'000}, {Step::Died, 2'000, Page}},
                         {Retry{1'000, Page}, Retry{2'000, Page}},
                         FallbackPages{}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

// The portal may have taken a form whose answer never came: its page is never replaced by
// itself, and the cashier's way out is a plain page.
INSTANTIATE_TEST_SUITE_P(
    Forms, RetryScheduleTest,
    testing::Values(
        Case{"AFailedFormStaysAndOffersThePaymentPageAfterLogin",
             {{Step::Loaded, 0, Payment}, {Step::Form}, {Step::Failed, 1, Submit, -101}},
             {std::nullopt},
             Portal(),
             Payment},
        Case{"AFailedFormStaysAndOffersTheStartPageBeforeLogin",
             {{Step::Loaded, 0, Start}, {Step::Form}, {Step::Failed, 1, Submit}},
             {std::nullopt},
             Portal(),
             Start},
        Case{"BeforeAnyPageHasLoadedIsBeforeLogin",
             {{Step::Form}, {Step::Failed, 1, Submit}},
             {std::nullopt},
             Portal(),
             Start},
        Case{"ARedirectAfterAFormStillCarriesIt",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::RedirectOrReload},
              {Step::Failed, 1, Receipt}},
             {std::nullopt},
             Portal(),
             Payment},
        Case{"APageReachedByAFormIsNotReloadedWhenItDies",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::Loaded, 1, Receipt},
              {Step::RedirectOrReload},
              {Step::Died, 2, Receipt}},
             {std::nullopt},
             Portal(),
             Payment},
        Case{"AFormsPageThatDiesAgainStaysToo",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::Loaded, 1, Receipt},
              {Step::Died, 2, Receipt},
              {Step::Died, 3, Receipt}},
             {std::nullopt, std::nullopt},
             Portal(),
             Payment},
        Case{"ACertificateErrorAfterAFormIsNotRetriedEither",
             {{Step::Loaded, 0, Page}, {Step::Form}, {Step::Failed, 1, Submit, -202}},
             {std::nullopt},
             Portal(),
             Payment},
        Case{"APlainNavigationAfterAFormIsRetriedItself",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::Loaded, 1, Receipt},
              {Step::Navigate},
              {Step::Failed, 2, Page}},
             {Retry{1'000, Page}}},
        Case{"ThePageTheCashierOpensAfterAFailedFormHealsItself",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::Failed, 1, Submit},
              {Step::Navigate},
              {Step::Failed, 2, Payment},
              {Step::Retried, 1'002},
              {Step::Failed, 1'003, Payment}},
             {std::nullopt, Retry{1'000, Payment}, Retry{2'000, Payment}}},
        Case{"ADeadPageTheCashierLeftAFormForIsReloadedItself",
             {{Step::Loaded, 0, Page},
              {Step::Form},
              {Step::Died, 1, Submit},
              {Step::Navigate},
              {Step::Loaded, 2, Payment},
              {Step::Died, 3, Payment}},
             {std::nullopt, Retry{1'000, Payment}}},
        Case{"InAPopupAFailedFormStaysWithNowhereToGo",
             {{Step::Loaded, 0, Page}, {Step::Form}, {Step::Failed, 1, Submit}},
             {std::nullopt},
             FallbackPages{},
             QString()}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

// For states that a user's own reload may meet, without a failure before it.
struct ReloadCase {
    const char* name;
    std::vector<Step> steps;
    // Three outcomes: no value means that an ordinary reload is fine, an address means going there
    // instead, and an empty string means neither reloading nor having a page to go to.
    std::optional<QString> instead;
    FallbackPages fallbacks = Portal();
};

void PrintTo(const ReloadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReloadTest : public testing::TestWithParam<ReloadCase> {};

TEST_P(ReloadTest, AReloadThatWouldSendAFormAgainGoesToAPlainPageInstead) {
    RetrySchedule schedule(GetParam().fallbacks);
    // The answers are dropped because these rows hold no Failed or Died step; Play serves only to
    // bring the schedule into the state under test.
    Play(schedule, GetParam().steps);
    EXPECT_EQ(schedule.InsteadOfReload(), GetParam().instead);
}

// Loading the form's answer does not clear the mark, because reloading that answer would send the
// form again. The answer also becomes the last loaded page: after Form and a loaded Receipt the
// way out is Payment, even if no page was loaded before the form. With Form alone nothing has
// loaded, so it is Start.
INSTANTIATE_TEST_SUITE_P(
    Reloads, ReloadTest,
    testing::Values(
        ReloadCase{"APlainPageIsReloaded", {{Step::Navigate}, {Step::Loaded, 0, Page}}, {}},
        ReloadCase{"AFormsAnswerAfterLoginGivesThePaymentPage",
                   {{Step::Loaded, 0, Page}, {Step::Form}, {Step::Loaded, 1, Receipt}},
                   Payment},
        ReloadCase{"AFormBeforeAnyPageGivesTheStartPage", {{Step::Form}}, Start},
        ReloadCase{"AReloadedFormsAnswerStillCarriesIt",
                   {{Step::Form}, {Step::Loaded, 1, Receipt}, {Step::RedirectOrReload}},
                   Payment},
        ReloadCase{"APlainNavigationAfterAFormIsReloaded",
                   {{Step::Form}, {Step::Loaded, 1, Receipt}, {Step::Navigate}},
                   {}},
        ReloadCase{"InAPopupAFormsAnswerIsNotReloadedAtAll",
                   {{Step::Form}, {Step::Loaded, 1, Receipt}},
                   QString(),
                   FallbackPages{}}),
    [](const testing::TestParamInfo<ReloadCase>& paramInfo) { return paramInfo.param.name; });

// The schedule asks the program where a form's page goes with the last page that loaded, and
// the button that leads there comes with the answer.
TEST(RetrySchedule, AsksWhereAFormsPageGoesWithTheLastPageThatLoaded) {
    // Filled by the lambda through a reference, so it is declared before the schedule and outlives
    // it.
    QStringList asked;
    RetrySchedule schedule({{Start, "Başlangıç sayfasına dön"}, [&](const QString& lastLoaded) {
                                asked << lastLoaded;
                                return FallbackPage{Payment, "Ödeme sayfasını aç"};
                            }});
    schedule.OnLoadSucceeded(Page);
    schedule.OnNavigationAccepted(RetrySchedule::Navigation::Form);
    // The form's answer replaces Page as the last loaded page, so the function must be asked with
    // Receipt.
    schedule.OnLoadSucceeded(Receipt);
    // Gives the page together with its button text, where InsteadOfReload in the tests above gives
    // the address alone.
    const std::optional<FallbackPage> instead = schedule.PageInsteadOfReload();
    // Stops the test here if there is no page, because the next lines dereference the optional.
    ASSERT_TRUE(instead);
    EXPECT_EQ(instead->url, Payment);
    EXPECT_EQ(instead->buttonText, QString("Ödeme sayfasını aç"));
    // A list with one entry also shows that the function is called just once, when the answer is
    // needed, and not already at the form or at each load.
    EXPECT_EQ(asked, QStringList{Receipt});
}

struct Failure {
    const char* name;
    // Negative values are codes of the browser's network stack; positive ones are HTTP statuses,
    // which mean that a server did answer.
    int errorCode;
    bool retried;
};

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

class NetworkFailureTest : public testing::TestWithParam<Failure> {};

// Asks the classification directly, without a schedule, so neither the backoff nor a form has a
// part in the result.
TEST_P(NetworkFailureTest, OnlyFailuresToReachTheServerAreRetried) {
    EXPECT_EQ(IsNetworkFailure(GetParam().errorCode), GetParam().retried);
}

// Retried are failures that may pass by themselves: lost or refused connections, names not
// resolved, timeouts, answers cut short. Certificate and TLS errors, redirect errors, blocked or
// aborted loads and the general "Failed" are not. Neighbouring codes fall on different sides, such
// as -109 and -111 retried but -110 not, or -320 retried but -310 and -311 not, so a plain range
// of numbers cannot replace the choice by code.
INSTANTIATE_TEST_SUITE_P(
    ErrorCodes, NetworkFailureTest,
    testing::Values(
        Failure{"ConnectionRefused", -102, true}, Failure{"ConnectionReset", -101, true},
        Failure{"ConnectionClosed", -100, true}, Failure{"NameNotResolved", -105, true},
        Failure{"TimedOut", -7, true}, Failure{"ConnectionTimedOut", -118, true},
        Failure{"NetworkChanged", -21, true}, Failure{"AddressUnreachable", -109, true},
        Failure{"TunnelConnectionFailed", -111, true}, Failure{"ProxyConnectionFailed", -130, true},
        Failure{"InternetDisconnected", -106, true}, Failure{"InsufficientResources", -12, true},
        Failure{"SocketNotConnected", -15, true}, Failure{"NoBufferSpace", -176, true},
        Failure{"NetworkIoSuspended", -331, true}, Failure{"ContentLengthMismatch", -354, true},
        Failure{"IncompleteChunkedEncoding", -355, true}, Failure{"HeadersTruncated", -357, true},
        Failure{"InvalidResponse", -320, true}, Failure{"Failed", -2, false},
        Failure{"Aborted", -3, false}, Failure{"UnsafeRedirect", -311, false},
        Failure{"TooManyRedirects", -310, false}, Failure{"ClientCertificateNeeded", -110, false},
        Failure{"BlockedByResponse", -27, false},
        Failure{"CertificateAuthorityInvalid", -202, false},
        Failure{"CertificateCommonNameInvalid", -200, false},
        Failure{"SslProtocolError", -107, false}, Failure{"PinnedKeyNotInChain", -150, false},
        Failure{"BlockedByClient", -20, false}, Failure{"NotFound", 404, false},
        Failure{"ServerError", 500, false}),
    [](const testing::TestParamInfo<Failure>& paramInfo) { return paramInfo.param.name; });

} // namespace
