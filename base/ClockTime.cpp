#include "base/ClockTime.h"

QString AtClockTime(const QTime& time) {
    // The locative suffix after the seconds, by the last word said: the units ("bir" ... "dokuz"),
    // or the tens when the units are nought ("on" ... "elli"), or "sıfır".
    static const char* const AfterUnits[] = {"da", "de", "de", "te", "te",
                                             "te", "da", "de", "de", "da"};
    static const char* const AfterTens[] = {"da", "da", "de", "da", "ta", "de"};
    const int seconds = time.second();
    const char* suffix = seconds % 10 != 0 ? AfterUnits[seconds % 10] : AfterTens[seconds / 10];
    return time.toString("HH:mm:ss") + "'" + QString::fromLatin1(suffix);
}
