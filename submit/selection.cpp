// The Engines page: choosing the engines a run submits to, and the Submit
// page's copy of that choice.
#include "frame/submitUnit.h"
#include "platform/ui/pages.h"
#include "platform/ui/sortedlist.h"

#include <QListWidget>

namespace {

QString toSubmitCaption(int count)
{
    return QString::number(count) + QStringLiteral(" Engines to be submitted");
}

} // namespace

QStringList TForm1::majorEngines()
{
    return {QStringLiteral("AOL NetFind"), QStringLiteral("Excite"),        QStringLiteral("HotBot"),
            QStringLiteral("Infoseek"),    QStringLiteral("Lycos"),         QStringLiteral("Magellan"),
            QStringLiteral("Vexlor Search"), QStringLiteral("Webcrawler"), QStringLiteral("Alta Vista"),
            QStringLiteral("Yahoo")};
}

bool TForm1::enginelisted(const QString &engineName) const
{
    return holdsEntry(ListBox2, engineName);
}

// Adds each entry selected in ListBox1 that ListBox2 does not already hold, so pressing Add twice
// never makes a duplicate. It is refused during a run because the run walks ListBox2 and drains
// ListBox3.
void TForm1::Button1Click()
{
    if (runUnderWay())
        return;
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QListWidgetItem *item = ListBox1->item(i);
        if (item->isSelected() && !enginelisted(item->text()))
            addSorted(ListBox2, item->text());
    }
    // ListBox3 is the run's working copy, losing one entry per finished engine (deleteindex), so
    // it is rebuilt after every change to ListBox2.
    setEntries(ListBox3, entries(ListBox2), false);
    Label3->setText(toSubmitCaption(ListBox2->count()));
}

void TForm1::ListBox1DblClick() { Button1Click(); }

// With 2 of 10 entries selected, this reads "2 of 10 items are selected".
void TForm1::ListBox1Click()
{
    label1->setText(QStringLiteral("%1 of %2 items are selected")
                        .arg(ListBox1->selectedItems().size())
                        .arg(ListBox1->count()));
}

void TForm1::PageControl1Enter()
{
    label1->setText(QString::number(ListBox1->count()) + QStringLiteral(" Search Engines Available"));
}

// Replaces the chosen engines with every available one, refreshes ledn1, the caption and ListBox3,
// then shows the Submit page.
void TForm1::Button2Click()
{
    if (runUnderWay())
        return;
    setEntries(ListBox2, entries(ListBox1), true);
    Label2->setText(QStringLiteral("Engines to Submit:"));
    ledn1->setValue(ListBox2->count());
    Label3->setText(toSubmitCaption(ListBox2->count()));
    setEntries(ListBox3, entries(ListBox2), false);
    showPageFromCode(PageControl1, TabSheet3);
}

// Puts the ten fixed names of majorEngines in ListBox2, whether or not ListBox1 offers them, and
// stays on this page.
void TForm1::BitBtn5Click()
{
    if (runUnderWay())
        return;
    ListBox2->clear();
    for (const QString &engineName : majorEngines())
        addSorted(ListBox2, engineName);
    setEntries(ListBox3, entries(ListBox2), false);
    Label2->setText(QStringLiteral("Engines to Submit:"));
    ledn1->setValue(ListBox2->count());
    Label3->setText(toSubmitCaption(ListBox2->count()));
}

// Only the two lists are emptied; Label3 and ledn1 keep their old counts.
void TForm1::Button3Click()
{
    if (runUnderWay())
        return;
    ListBox2->clear();
    ListBox3->clear();
}

// With no current entry the row is -1, so nothing is removed, but ListBox3 and the caption are
// still refreshed.
void TForm1::ListBox2DblClick()
{
    if (runUnderWay())
        return;
    const int row = ListBox2->currentRow();
    if (row >= 0 && row < ListBox2->count())
        delete ListBox2->takeItem(row);
    setEntries(ListBox3, entries(ListBox2), false);
    Label3->setText(toSubmitCaption(ListBox2->count()));
}
