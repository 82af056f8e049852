// The main window's handlers for site profiles, batch lists and Import and AutoRun, and their wiring.
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/pages.h"
#include "profiles/batchrun.h"
#include "profiles/loadbatchlist.h"
#include "profiles/lprofile.h"
#include "profiles/profilefiles.h"
#include "profiles/savebatchlist.h"
#include "profiles/sprofile.h"

#include <QFileInfo>

// Each button and menu action goes through connectGuarded, so the handlers below run inside the
// handler guard.
void TForm1::wireProfileHandlers()
{
    connectGuarded(savedbb, &QPushButton::clicked, this, &TForm1::savedbbClick);
    connectGuarded(loaddbb, &QPushButton::clicked, this, &TForm1::loaddbbClick);
    connectGuarded(BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn9Click);
    connectGuarded(BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn10Click);
    connectGuarded(BatchRun1, &QAction::triggered, this, &TForm1::BatchRun1Click);
}

void TForm1::savedbbClick()
{
    if (url2->text().isEmpty()) {
        ShowMessage(QStringLiteral("You must at least have a web site entered to save."));
        return;
    }
    // rebuildUrl runs before the dialog because the dialog's save reads m_form->url.
    rebuildUrl();
    runModalDialog(sitesave, this);
}

void TForm1::loaddbbClick()
{
    // The load dialog reads the profile store, so it opens only once a save has created that file.
    if (!QFileInfo::exists(profileStorePath(basedir))) {
        ShowMessage(QStringLiteral("You cannot load a site profile until you save one."));
        return;
    }
    // The modal dialog runs an event loop in which the window may be destroyed; self is null then
    // and rebuildUrl is skipped.
    QPointer<TForm1> self = this;
    runModalDialog(siteload, this);
    if (self)
        rebuildUrl();
}

void TForm1::BitBtn9Click()
{
    // The sites to submit stay as they are while a run walks them.
    if (runUnderWay()) {
        ShowMessage(QStringLiteral("A batch list cannot be loaded while a submission run is under way."));
        return;
    }
    if (!QFileInfo::exists(batchNameListPath(basedir))) {
        ShowMessage(QStringLiteral("You cannot load a batch list until you save one."));
        return;
    }
    runModalDialog(loadbatch, this);
}

void TForm1::BitBtn10Click()
{
    // ListBox4 is what Save Batch List writes to the batch file, so an empty list is refused
    // before the dialog opens.
    if (ListBox4->count() == 0) {
        ShowMessage(QStringLiteral("Before saving a batch list, you must add items."));
        return;
    }
    runModalDialog(savebatch, this);
}

void TForm1::BatchRun1Click()
{
    // A new window is made on each press and autobatch points at the newest one; its file view
    // lists every file of the batch folder.
    auto *window = new Tautobatch(this);
    autobatch = window;
    window->files->setMask(QStringLiteral("*.*"));
    window->files->setDirectory(batchFolderPath(basedir));
    window->show();
}

void TForm1::startImportRun(bool majorEngines, bool allEngines)
{
    // The engine choices run first, then the page switch and autorunflag, and BitBtn1Click starts
    // the run last, each call through runHandler.
    if (majorEngines)
        runHandler([this] { BitBtn5Click(); });
    if (allEngines)
        runHandler([this] { Button2Click(); });
    showPageFromCode(PageControl1, TabSheet3);
    autorunflag = true;
    runHandler([this] { BitBtn1Click(); });
}
