#pragma once
#include <QString>

// The saved login goes only into the portal's own start page: a main frame that finished
// loading with status 200 at exactly the start page's address (no query, no fragment).
bool ShouldFillLogin(int httpStatusCode, bool isMainFrame, const QString& address);
