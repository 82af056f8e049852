/*
 * Save Batch List dialog: when shown it loads the batch name list into `profiles`; Save adds a new
 * name to that list, writes the list back, then writes the main window's ListBox4 to the batch
 * file of the name.
 */
#include "profiles/savebatchlist.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"

#include <QListView>
#include "profiles/profilefiles.h"

QPointer<Tsavebatch> savebatch;

Tsavebatch::Tsavebatch(TForm1 *form) : TProfileDialog(form)
{
    setupUi(this);
    finishSetup(MarsCaption1, BitBtn1, BitBtn2, [this] { BitBtn1Click(); });
}

void Tsavebatch::FormShow()
{
    setItemsKeepText(profiles, readListIfExists(batchNameListPath(m_form->basedir)), false);
}

void Tsavebatch::BitBtn1Click()
{
    const QString base = m_form->basedir;
    // The sites folder must exist before either list is written into it.
    ensureSitesFolder(base);
    const QString name = profiles->currentText();
    if (!name.isEmpty() && !batchinlist(name))
        addItemKeepText(profiles, name);
    writeLines(batchNameListPath(base), comboItems(profiles));
    writeLines(batchListPath(base, name), entries(m_form->ListBox4));
}

bool batchinlist(const QString &name)
{
    return savebatch && holdsItem(savebatch->profiles, name);
}
