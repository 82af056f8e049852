#pragma once
// Dates and times as reports print them: the system's short date format and
// its long time format, without a time zone.
#include <QDateTime>
#include <QString>

QString shortDateText(const QDate &date);
QString longTimeText(const QTime &time);
// Both for now.
QString todayText();
QString nowTimeText();

// A time limit as messages give it: "1 second", "30 seconds", "300 ms".
QString durationText(int ms);
