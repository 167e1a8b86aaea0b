#pragma once
#include <QUrl>

// Whether two web addresses are of one origin: scheme, host (in any case) and port, a default
// port written or not. An address without a host is of no origin.
bool SameOrigin(const QUrl& a, const QUrl& b);
