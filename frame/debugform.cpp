#include "frame/debugform.h"
#include "platform/guard.h"
#include "platform/widgets/titlebar.h"

#include <QApplication>

QPointer<Tdebugfrm> debugfrm;

Tdebugfrm::Tdebugfrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    setupTitleBar(this, MarsCaption1,
                  TitleButton::SystemMenu | TitleButton::Minimize | TitleButton::Maximize | TitleButton::Close,
                  WindowBorder::Sizeable);
    // The program ends when the main window closes, whatever trace windows are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    connectGuarded(Button1, &QPushButton::clicked, this, &Tdebugfrm::Button1Click);
}

void Tdebugfrm::Button1Click() { close(); }

void Tdebugfrm::destroyAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Tdebugfrm *>(w))
            delete w;
}
