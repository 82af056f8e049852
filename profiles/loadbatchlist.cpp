/*
 * Implements the Load Batch List dialog on TProfileDialog's setup, with the global loadbatch
 * pointer tracking it. On show the name list is filled from the batch name list file. Load, or a
 * double click, clears the main window's sites-to-submit list and fills it from the named file's
 * lines.
 */
#include "profiles/loadbatchlist.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"

#include <QListView>
#include "profiles/profilefiles.h"

QPointer<Tloadbatch> loadbatch;

Tloadbatch::Tloadbatch(TForm1 *form) : TProfileDialog(form)
{
    setupUi(this);
    finishSetup(MarsCaption1, BitBtn1, BitBtn2, [this] { BitBtn1Click(); });
    connectGuarded(toloadlist->listView(), &QListView::doubleClicked, this, &Tloadbatch::toloadlistDblClick);
}

void Tloadbatch::FormShow()
{
    setItemsKeepText(toloadlist, readListIfExists(batchNameListPath(m_form->basedir)), false);
}

void Tloadbatch::toloadlistDblClick()
{
    // Going through the button runs the guarded OK path, which loads and then accepts the dialog.
    BitBtn1->click();
}

void Tloadbatch::BitBtn1Click()
{
    m_form->ListBox4->clear();
    setEntries(m_form->ListBox4, readLines(batchListPath(m_form->basedir, toloadlist->currentText())), true);
}
