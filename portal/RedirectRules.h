#pragma once
#include <QList>
#include <QString>

// Addresses on which the portal must not stay: each rule whose text the loaded frame's address
// contains sends the browser back to the payment page. Tested in order and independently.
struct RedirectRule {
    int number;
    QString addressContains; // exact, case-sensitive substring
};

QList<RedirectRule> RedirectRules();

// The numbers of the rules that the address satisfies, in order.
QList<int> MatchingRedirectRules(const QString& address);

// A matching sub-frame of the window's own page when that page already is the payment page:
// navigating again would change nothing but reload the page, whose frame then matches again,
// without end. Any other frame, and a sub-frame of any other page, still redirects.
bool RedirectChangesNothing(bool isSubFrameOfTheWindowsPage, const QString& windowsPageAddress);
