#pragma once
// How well window events are served while something runs: a timer every
// 5 ms, and the longest time between two of its ticks, counting from the
// watch's start and up to the moment it is read.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class EventGapWatch {
public:
    EventGapWatch()
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed());
            m_sinceTick.start();
            ++m_ticks;
        });
        m_sinceTick.start();
        m_ticker.start(5);
    }
    double longestGapMs() const { return double(std::max(m_longestNs, m_sinceTick.nsecsElapsed())) / 1e6; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
    int m_ticks = 0;
};

// The goal for the longest gap between window events.
constexpr double kEventGapGoalMs = 100;
