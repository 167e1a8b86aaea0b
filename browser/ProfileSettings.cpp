#include "browser/ProfileSettings.h"

#include "browser/PageDownloads.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

void ApplyProfileSettings(QWebEngineProfile* profile) {
    profile->setHttpCacheMaximumSize(HttpCacheMaximumBytes);
    // The engine's PDF viewer is a plugin; without plugins a PDF shown in the page would be
    // offered as a file instead. No other plugin is there to run.
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    profile->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    SaveDownloads(profile);
}
