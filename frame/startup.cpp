/*
 * Starts the program. The splash window stays up while the main window is built and until its
 * timer has fired; it is then deleted, the main window is shown, and the event loop runs.
 */
#include "frame/startup.h"
#include "frame/splash.h"
#include "frame/submitUnit.h"
#include "platform/ui/widgets/titlebar.h"

#include <QApplication>

TForm1 *startProgram()
{
    QApplication::setApplicationName(QStringLiteral("Vexlor"));
    qApp->setProperty("helpFile", QStringLiteral("Vexlor.hlp"));

    splashfrm = new Tsplashfrm();
    centreOnScreen(splashfrm);
    splashfrm->show();
    splashfrm->repaint();
    QApplication::processEvents();

    auto *form = new TForm1();
    while (splashfrm->splashactive)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    delete splashfrm;
    splashfrm = nullptr;

    centreOnScreen(form);
    form->show();
    return form;
}

int runProgram(QApplication &app)
{
    TForm1 *form = startProgram();
    form->setAttribute(Qt::WA_DeleteOnClose);
    return app.exec();
}
