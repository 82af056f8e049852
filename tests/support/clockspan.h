#pragma once
// The times of day a report written during an action may print: every
// second from the span's start to the moment it is asked. A click that shows
// dialogs may take seconds on a busy machine.
#include "platform/base/datetext.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class ClockSpan {
public:
    ClockSpan() : m_start(QDateTime::currentDateTime()) {}
    // The long time texts of the seconds so far.
    QStringList timeTexts() const
    {
        QStringList out;
        const qint64 to = QDateTime::currentDateTime().toSecsSinceEpoch();
        for (qint64 s = m_start.toSecsSinceEpoch(); s <= to; ++s)
            out << longTimeText(QDateTime::fromSecsSinceEpoch(s).time());
        return out;
    }
    // Whether `shown` is one of them.
    bool holds(const QString &shown) const { return timeTexts().contains(shown); }

private:
    QDateTime m_start;
};
