#pragma once
#include <QWebEngineLoadingInfo>

// Whether a main-frame load has ended, succeeded or failed; a stopped load has no end of its own.
inline bool LoadHasEnded(const QWebEngineLoadingInfo& info) {
    return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
           info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
}
