// The Submit page's list of sites to submit.
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/sortedlist.h"

#include <QComboBox>
#include <QListWidget>

bool TForm1::sitelisted(const QString &siteAddress) const
{
    return holdsEntry(ListBox4, siteAddress);
}

void TForm1::TabSheet3Enter()
{
    if (runUnderWay())
        return;
    const QString siteAddress = url->text();
    if (!siteAddress.isEmpty() && !sitelisted(siteAddress) && siteAddress != QLatin1String("http://"))
        addSorted(ListBox4, siteAddress);
}

// The combo box is reloaded from the saved address list each time it gets the focus.
void TForm1::sitestosubmitcbEnter()
{
    loadAddressList(sitestosubmitcb, basedir);
}

void TForm1::siestosubmitaddbClick()
{
    if (runUnderWay())
        return;
    const QString siteAddress = sitestosubmitcb->currentText();
    if (!siteAddress.isEmpty() && !sitelisted(siteAddress))
        addSorted(ListBox4, siteAddress);
}

void TForm1::sitestosubmitRemovebClick()
{
    if (runUnderWay())
        return;
    const QList<QListWidgetItem *> selected = ListBox4->selectedItems();
    if (selected.isEmpty()) {
        ShowAttention(QStringLiteral("You must first select an entry."));
        return;
    }
    // Only the first selected entry is removed, even when several are selected.
    delete ListBox4->takeItem(ListBox4->row(selected.first()));
}
