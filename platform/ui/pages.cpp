#include "platform/ui/pages.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QTabWidget>

bool isInside(const QWidget *w, const QWidget *area)
{
    return w && area && (w == area || area->isAncestorOf(w));
}

PageEnterWatcher::PageEnterWatcher(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &PageEnterWatcher::focusChanged);
}

void PageEnterWatcher::watch(QWidget *area, std::function<void()> onEnter)
{
    m_entries.push_back({area, std::move(onEnter)});
}

void PageEnterWatcher::focusChanged(QWidget *old, QWidget *now)
{
    // Coming back from another window (a message box, another program) is
    // not an enter.
    if (!old || !now || old->window() != now->window())
        return;
    // Handlers may run event loops in which the list is used again: work on a
    // copy of what is to run.
    std::vector<std::function<void()>> toRun;
    for (const Entry &e : m_entries)
        if (e.area && isInside(now, e.area) && !isInside(old, e.area))
            toRun.push_back(e.onEnter);
    for (auto &f : toRun)
        runHandler(f);
}

namespace {
const char *const kFromCode = "vexlorPageFromCode";
}

void connectUserPageChange(QTabWidget *tabs, QObject *context, std::function<void()> onChange)
{
    QObject::connect(tabs, &QTabWidget::currentChanged, context, [tabs, f = std::move(onChange)](int) {
        if (!tabs->property(kFromCode).toBool())
            runHandler(f);
    });
}

void showPageFromCode(QTabWidget *tabs, QWidget *page)
{
    const int index = tabs->indexOf(page);
    if (index < 0 || index == tabs->currentIndex())
        return;
    QWidget *focus = QApplication::focusWidget();
    const bool focusOnOldPage = isInside(focus, tabs->currentWidget());
    tabs->setProperty(kFromCode, true);
    tabs->setCurrentIndex(index);
    tabs->setProperty(kFromCode, false);
    if (!focusOnOldPage)
        return;
    // The first control of the new page in keyboard order.
    QWidget *next = page->nextInFocusChain();
    while (next && next != page) {
        if (isInside(next, page) && next->isVisibleTo(page) && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
        next = next->nextInFocusChain();
    }
    page->setFocus(Qt::OtherFocusReason);
}
