/*
 * Caps the profile's HTTP cache at HttpCacheMaximumBytes, which is 4,194,304 bytes.
 */
#include "browser/ProfileSettings.h"

#include <QWebEngineProfile>

void ApplyProfileSettings(QWebEngineProfile* profile) {
    profile->setHttpCacheMaximumSize(HttpCacheMaximumBytes);
}
