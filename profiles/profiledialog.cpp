#include "profiles/profiledialog.h"
#include "platform/guard.h"
#include "platform/textboxes.h"
#include "platform/widgets/titlebar.h"

#include <QGuiApplication>
#include <QShowEvent>
#include <QScreen>

TProfileDialog::TProfileDialog(QWidget *owner) : QDialog(owner) {}

void TProfileDialog::finishSetup(TMarsCaption *caption)
{
    keepEditsOnOneLine(this);
    setupTitleBar(this, caption, {});
    setFixedSize(sizeHint());
}

void TProfileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        centreOnScreen(this);
        runHandler([this] { FormShow(); });
    }
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameSize().isValid() ? window->frameSize() : window->size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}
