/*
 * Blinks a label: each tick of its timer flips whether the text is painted, and paintEvent draws
 * either the whole label or only its frame.
 */
#include "platform/ui/widgets/drlabel.h"

TDRLabel::TDRLabel(QWidget *parent) : QLabel(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_shown = !m_shown;
        update();
    });
}

void TDRLabel::setBlinking(bool on)
{
    if (on == m_blinking)
        return;
    m_blinking = on;
    // Each change starts in the shown phase, so turning blinking off never leaves the text hidden.
    m_shown = true;
    if (on)
        m_timer.start(m_interval);
    else
        m_timer.stop();
    update();
}

void TDRLabel::setBlinkInterval(int ms)
{
    ms = qMax(1, ms);
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_blinking)
        m_timer.start(m_interval);
}

void TDRLabel::paintEvent(QPaintEvent *e)
{
    if (m_shown) {
        QLabel::paintEvent(e);
        return;
    }
    // Hidden phase: the frame (if any) stays, the text does not.
    QFrame::paintEvent(e);
}
