#pragma once
#include <QString>
#include <QUrl>

// Where the way back from another site leads: the start page when the last page of the portal
// that the window showed was the start page, or when it showed none; the payment page otherwise.
QString WayBackToPortal(const QUrl& lastPortalAddress);
