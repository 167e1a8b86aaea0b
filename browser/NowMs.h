#pragma once
#include <QDateTime>

// The time the page's waits are measured on (sub-frames' reports, recovery's tries), in ms.
inline qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
