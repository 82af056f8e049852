/*
 * Formats dates and times with the system locale, and time and size limits with fixed English
 * words, for reports and messages.
 */
#include "platform/base/datetext.h"

#include <QLocale>

QString shortDateText(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString longTimeText(const QTime &time)
{
    // The long format may carry a time zone ("t", "tt", ...): drop it and the
    // blank before it.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString cleaned;
    bool quoted = false;
    // Copies the format one character at a time and tracks quotes, so a quoted 't' stays; an
    // unquoted 't' is dropped along with the blanks before it, so "h:mm:ss t" becomes "h:mm:ss".
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            cleaned += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (cleaned.endsWith(QLatin1Char(' ')))
                cleaned.chop(1);
        } else {
            cleaned += c;
        }
    }
    return QLocale::system().toString(time, cleaned.trimmed());
}

QString todayText() { return shortDateText(QDate::currentDate()); }

QString nowTimeText() { return longTimeText(QTime::currentTime()); }

QString durationText(int ms)
{
    // Zero counts as whole seconds and gives "0 seconds"; 1500 gives "1500 ms".
    if (ms % 1000 == 0)
        return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mb = 1024 * 1024;
    // 16777216 gives "16 MB"; zero and negative sizes never take the MB form, so 0 gives "0
    // bytes".
    if (bytes > 0 && bytes % mb == 0)
        return QStringLiteral("%1 MB").arg(bytes / mb);
    return QStringLiteral("%1 bytes").arg(bytes);
}
