#pragma once
#include <QtGlobal>

// What to do when the page's render process dies: reload the page; if it dies again soon after,
// open the start page instead; if even that dies at once, stop and leave the view as it is, so
// that a page that kills its renderer can never make the program loop.
class RendererRecovery {
public:
    enum class Action { Reload, OpenStartPage, Stop };

    // Deaths closer together than this count as one run of trouble.
    static constexpr qint64 QuietPeriodMs = 10'000;

    Action OnRendererDied(qint64 nowMs);

private:
    int deathsInARow_ = 0;
    qint64 lastDeathMs_ = 0;
};
