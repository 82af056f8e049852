// The main window's handlers that open the data-file update window, and their wiring.
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "update/Ftp_f.h"

#include <QAction>
#include <QPushButton>

void TForm1::wireUpdateHandlers()
{
    connectGuarded(Updatebtn, &QPushButton::clicked, this, &TForm1::UpdatebtnClick);
    connectGuarded(updatefiles, &QAction::triggered, this, &TForm1::updatefilesClick);
}

void TForm1::UpdatebtnClick()
{
    if (ftpform)
        return; // the update window is open already
    // Closing the main window meanwhile stops the update and closes this
    // window; the main window closes once the modal run has returned.
    LongActionScope scope(this, [] {
        if (ftpform)
            ftpform->stopForClose();
    });
    runModalDialog(ftpform, this);
}

void TForm1::updatefilesClick()
{
    Updatebtn->click();
}
