#pragma once
#include <QString>
#include <QTime>

// A clock time as a sentence says when something happens: "14:32:05'te", the suffix in
// harmony with how the last number is read ("beş").
QString AtClockTime(const QTime& time);
