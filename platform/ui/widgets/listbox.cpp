#include "platform/ui/widgets/listbox.h"

#include <QEvent>
#include <QScrollBar>

#include <ctime>

namespace {

// The longest interval between layouts, however long they take.
constexpr qint64 kLongestIntervalMs = 1000;
// Layouts take at most 1/kLayoutShare of the processor time.
constexpr qint64 kLayoutShare = 20;

// The processor time this thread has used, in nanoseconds: a layout's cost
// without the time the machine gave to others meanwhile.
qint64 threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    m_owedTimer.setSingleShot(true);
    connect(&m_owedTimer, &QTimer::timeout, this, [this] { layOutOwed(); });
}

bool TListBox::layoutDue() const
{
    return !m_sinceLayout.isValid() || m_sinceLayout.elapsed() >= m_intervalMs;
}

void TListBox::doItemsLayout()
{
    // The view asks for a layout from its timer after each change of its
    // entries; that one waits while the last layout is recent. Any other
    // caller needs the layout at once.
    if (m_inTimerEvent && !layoutDue()) {
        m_owed = true;
        // The window's paint pass lays the list out first once it is due.
        if (window() != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            m_watchedWindow->installEventFilter(this);
        }
        if (!m_owedTimer.isActive())
            m_owedTimer.start(int(qMax<qint64>(0, m_intervalMs - m_sinceLayout.elapsed())));
        return;
    }
    layOutNow();
}

void TListBox::layOutNow()
{
    m_owed = false;
    m_owedTimer.stop();
    const qint64 before = threadCpuNs();
    QListWidget::doItemsLayout();
    const qint64 tookMs = (threadCpuNs() - before) / 1000000;
    m_intervalMs = qBound<qint64>(LayoutIntervalMs, tookMs * kLayoutShare, kLongestIntervalMs);
    m_sinceLayout.start();
    if (m_trace)
        keepEndInView();
}

void TListBox::layOutOwed() const
{
    if (m_owed)
        const_cast<TListBox *>(this)->layOutNow();
}

void TListBox::keepEndInView()
{
    // Not while the list paints: the scroll follows the paint.
    if (m_inPaint) {
        if (!m_endScrollQueued) {
            m_endScrollQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_endScrollQueued = false;
                    keepEndInView();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TListBox::setTrace(bool trace)
{
    m_trace = trace;
    setUniformItemSizes(trace);
}

void TListBox::appendLine(const QString &text)
{
    if (count() == 0)
        m_lineSize = QSize();
    auto *item = new QListWidgetItem(text, this);
    // The list takes the size of its last entry for all of them (uniform
    // sizes): the newest line carries the largest size so far.
    m_lineSize = m_lineSize.expandedTo(sizeHintForIndex(indexFromItem(item)));
    item->setSizeHint(m_lineSize);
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
    const bool paint = e->type() == QEvent::Paint;
    const bool outer = m_inPaint;
    m_inPaint = m_inPaint || paint;
    if (m_owed && needsLayout(e))
        layOutNow();
    const bool handled = QListWidget::viewportEvent(e);
    m_inPaint = outer;
    return handled;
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
    // The window paints: a layout that is due is made first, so that the
    // list's new picture comes with this paint.
    if (watched == m_watchedWindow && e->type() == QEvent::UpdateRequest && m_owed && layoutDue())
        layOutNow();
    return QListWidget::eventFilter(watched, e);
}
