// What a change of page by the user brings up to date: the Submit page's
// address box and engine count, and the Search page's address list.
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/ui/widgets/mmledpanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

void TForm1::PageControl1Change()
{
    const QString siteAddress = url->text();
    if (!siteAddress.isEmpty() && siteAddress != QLatin1String("http://"))
        sitestosubmitcb->setEditText(siteAddress);
    Label2->setText(QStringLiteral("Engines to Submit:"));
    ledn1->setValue(ListBox3->count());
    loadAddressList(search, basedir);
}
