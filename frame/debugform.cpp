/*
 * Creates HTTP Responses windows, registers each in a list that destroyAll empties, and hides a
 * window on its button or a bare Escape. The list holds guarded pointers, so a window deleted
 * elsewhere becomes null there and is pruned when the next window is made.
 */
#include "frame/debugform.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/guard.h"
#include "platform/ui/widgets/titlebar.h"

#include <QKeyEvent>
#include <QList>
#include <utility>

QPointer<Tdebugfrm> debugfrm;

namespace {
// Every HTTP Responses window opened so far.
QList<QPointer<Tdebugfrm>> &allWindows()
{
    static QList<QPointer<Tdebugfrm>> windows;
    return windows;
}
} // namespace

Tdebugfrm::Tdebugfrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    readAsWindow<Tdebugfrm>();
    setupUi(this);
    setupTitleBar(this, MarsCaption1,
                  TitleButton::SystemMenu | TitleButton::Minimize | TitleButton::Maximize | TitleButton::Close,
                  WindowBorder::Sizeable);
    // The program ends when the main window closes, whatever trace windows are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    connectGuarded(Button1, &QPushButton::clicked, this, &Tdebugfrm::Button1Click);
    // Nulls left by deleted windows are dropped before the new window is added, so the list does
    // not keep growing with dead entries.
    allWindows().removeAll(nullptr);
    allWindows().append(this);
}

void Tdebugfrm::Button1Click() { close(); }

void Tdebugfrm::keyPressEvent(QKeyEvent *event)
{
    // Only Escape without modifiers closes; Shift+Escape and every other key go on to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tdebugfrm::destroyAll()
{
    // The list is swapped out before deleting, so it is left empty and a window created meanwhile
    // lands in the fresh list. Windows already deleted come back as null, which delete ignores.
    const QList<QPointer<Tdebugfrm>> windows = std::exchange(allWindows(), {});
    for (const QPointer<Tdebugfrm> &w : windows)
        delete w.data();
}
