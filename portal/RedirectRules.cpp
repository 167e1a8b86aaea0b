/*
 * Matches addresses against a small table of substrings and spots the redirect that would loop.
 */
#include "portal/RedirectRules.h"

#include "portal/PortalAddresses.h"

QList<RedirectRule> RedirectRules() {
    return {
        {1, "Admin/Home"}, // any host
        {2, PortalHost() + "/VPosTransaction"},
        {3, PortalHost() + "/CurrentAccount"},
    };
}

QList<int> MatchingRedirectRules(const QString& address) {
    QList<int> matching;
    for (const RedirectRule& rule : RedirectRules())
        if (address.contains(rule.addressContains, Qt::CaseSensitive))
            matching.append(rule.number);
    return matching;
}

bool RedirectChangesNothing(bool isSubFrameOfTheWindowsPage, const QString& windowsPageAddress) {
    return isSubFrameOfTheWindowsPage && windowsPageAddress == PaymentPageUrl();
}
