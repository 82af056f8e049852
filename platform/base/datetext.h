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
// A size limit as messages give it: "16 MB" for whole megabytes (of 1024 x
// 1024 bytes), "1000 bytes" otherwise.
QString sizeText(qint64 bytes);
