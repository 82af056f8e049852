// The error log: the viewer window and the Options page's two buttons.
#include "frame/errorlog.h"
#include "frame/errorlogfile.h"
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/widgets/titlebar.h"

#include <QPushButton>

QPointer<Tlogview> logview;

Tlogview::Tlogview(QWidget *owner) : QDialog(owner)
{
    setupUi(this);
    setModal(false);
    setupTitleBar(this, MarsCaption1, TitleButton::Close);
    connectGuarded(BitBtn8, &QPushButton::clicked, this, &Tlogview::BitBtn8Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &Tlogview::BitBtn1Click);
    centreOnScreen(this);
}

void Tlogview::loadLog()
{
    // Cleared first, so loading again replaces the lines instead of adding a second copy.
    lTrace->clear();
    lTrace->addItems(readErrorLog());
}

void Tlogview::BitBtn8Click()
{
    clearErrorLog();
    // Only this viewer's list is emptied; other open viewers keep showing the old lines.
    lTrace->clear();
    ShowMessage(QStringLiteral("Error Log Cleared"));
}

void Tlogview::BitBtn1Click() { hide(); }

// Escape and the close box go through the Close button's click, so they run the same guarded
// handler, which hides the viewer.
void Tlogview::reject() { BitBtn1->click(); }

void TForm1::BitBtn4Click()
{
    if (!errorLogExists()) {
        ShowMessage(QStringLiteral("There is no error log to view"));
        return;
    }
    // Each press makes one more viewer owned by the main window, and logview moves to it. Earlier
    // viewers stay alive, shown or hidden.
    auto *viewer = new Tlogview(this);
    logview = viewer;
    viewer->show();
    viewer->loadLog();
}

void TForm1::BitBtn8Click()
{
    clearErrorLog();
    // Only the newest viewer's list is emptied; logview is null when none has been opened or it
    // was deleted.
    if (logview)
        logview->lTrace->clear();
    ShowMessage(QStringLiteral("Error Log Cleared"));
}

// Connects the main window's handlers for the error log buttons.
void TForm1::wireLogHandlers()
{
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connectGuarded(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
}
