#include "platform/ui/widgets/listbox.h"

#include <QEvent>

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    m_owedTimer.setSingleShot(true);
    connect(&m_owedTimer, &QTimer::timeout, this, [this] { layOutOwed(); });
}

void TListBox::doItemsLayout()
{
    // The view asks for a layout from its timer after each change of its
    // entries; that one waits while the last layout is recent. Any other
    // caller needs the layout at once.
    if (m_inTimerEvent && m_sinceLayout.isValid() && m_sinceLayout.elapsed() < LayoutIntervalMs) {
        m_owed = true;
        // The window's paint pass lays the list out first.
        if (window() != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            m_watchedWindow->installEventFilter(this);
        }
        if (!m_owedTimer.isActive())
            m_owedTimer.start(int(qMax<qint64>(0, LayoutIntervalMs - m_sinceLayout.elapsed())));
        return;
    }
    layOutNow();
}

void TListBox::layOutNow()
{
    m_owed = false;
    m_owedTimer.stop();
    m_sinceLayout.start();
    QListWidget::doItemsLayout();
}

void TListBox::layOutOwed() const
{
    if (m_owed)
        const_cast<TListBox *>(this)->layOutNow();
}

QRect TListBox::visualRect(const QModelIndex &index) const
{
    layOutOwed();
    return QListWidget::visualRect(index);
}

void TListBox::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    layOutOwed();
    QListWidget::scrollTo(index, hint);
}

QModelIndex TListBox::indexAt(const QPoint &point) const
{
    layOutOwed();
    return QListWidget::indexAt(point);
}

bool TListBox::needsLayout(const QEvent *e)
{
    if (e->isInputEvent())
        return true; // mouse, keys, wheel, touch, hover, context menu
    switch (e->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::StatusTip:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool TListBox::event(QEvent *e)
{
    if (m_owed && needsLayout(e))
        layOutNow();
    return QListWidget::event(e);
}

bool TListBox::viewportEvent(QEvent *e)
{
    if (m_owed && needsLayout(e))
        layOutNow();
    return QListWidget::viewportEvent(e);
}

void TListBox::timerEvent(QTimerEvent *e)
{
    const bool outer = m_inTimerEvent;
    m_inTimerEvent = true;
    QListWidget::timerEvent(e);
    m_inTimerEvent = outer;
}

bool TListBox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_watchedWindow && e->type() == QEvent::UpdateRequest)
        layOutOwed();
    return QListWidget::eventFilter(watched, e);
}
