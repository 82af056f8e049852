#include "profiles/savebatchlist.h"
#include "frame/submitUnit.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"

#include <QListView>
#include "profiles/profilefiles.h"

QPointer<Tsavebatch> savebatch;

Tsavebatch::Tsavebatch(QWidget *owner) : TProfileDialog(owner)
{
    setupUi(this);
    finishSetup(MarsCaption1, BitBtn1, BitBtn2, [this] { BitBtn1Click(); });
}

void Tsavebatch::FormShow()
{
    setItemsKeepText(profiles, readListIfExists(batchNameListPath(Form1->basedir)), false);
}

void Tsavebatch::BitBtn1Click()
{
    const QString base = Form1->basedir;
    ensureSitesFolder(base);
    const QString name = profiles->currentText();
    if (!name.isEmpty() && !batchinlist(name))
        addItemKeepText(profiles, name);
    writeLines(batchNameListPath(base), comboItems(profiles));
    writeLines(batchListPath(base, name), entries(Form1->ListBox4));
}

bool batchinlist(const QString &name)
{
    if (!savebatch)
        return false;
    for (int i = 0; i < savebatch->profiles->count(); ++i)
        if (savebatch->profiles->itemText(i) == name)
            return true;
    return false;
}
