#include "frame/startup.h"
#include "frame/splash.h"
#include "frame/submitUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {
void centre(QWidget *w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = w->frameSize().isValid() ? w->frameSize() : w->size();
        w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
} // namespace

TForm1 *startProgram()
{
    QApplication::setApplicationName(QStringLiteral("Vexlor"));
    qApp->setProperty("helpFile", QStringLiteral("Vexlor.hlp"));

    splashfrm = new Tsplashfrm();
    centre(splashfrm);
    splashfrm->show();
    splashfrm->repaint();
    QApplication::processEvents();

    auto *form = new TForm1();
    while (splashfrm->splashactive)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    delete splashfrm;
    splashfrm = nullptr;

    centre(form);
    form->show();
    return form;
}

int runProgram(QApplication &app)
{
    TForm1 *form = startProgram();
    form->setAttribute(Qt::WA_DeleteOnClose);
    return app.exec();
}
