/*
 * Picks the next step from how many renderer deaths came in a row.
 */
#include "platform/RendererRecovery.h"

RendererRecovery::Action RendererRecovery::OnRendererDied(qint64 nowMs) {
    // Deaths exactly QuietPeriodMs apart still belong to one run.
    if (deathsInARow_ > 0 && nowMs - lastDeathMs_ > QuietPeriodMs)
        deathsInARow_ = 0;
    lastDeathMs_ = nowMs;
    switch (++deathsInARow_) {
    case 1:
        return Action::Reload;
    case 2:
        return Action::OpenStartPage;
    default:
        return Action::Stop;
    }
}
