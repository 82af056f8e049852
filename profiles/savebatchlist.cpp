#include "profiles/savebatchlist.h"
#include "frame/submitUnit.h"
#include "platform/guard.h"
#include "platform/sortedlist.h"
#include "platform/textfile.h"
#include "profiles/profilefiles.h"

QPointer<Tsavebatch> savebatch;

Tsavebatch::Tsavebatch(QWidget *owner) : TProfileDialog(owner)
{
    setupUi(this);
    finishSetup(MarsCaption1);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void Tsavebatch::FormShow()
{
    profiles->setItems(readListIfExists(batchNameListPath(Form1->basedir)));
}

void Tsavebatch::BitBtn1Click()
{
    const QString base = Form1->basedir;
    ensureSitesFolder(base);
    const QString name = profiles->text();
    if (!name.isEmpty() && !batchinlist(name))
        profiles->addItem(name);
    writeLines(batchNameListPath(base), profiles->items());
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
