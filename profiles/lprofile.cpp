/*
 * Implements the Load Site Profile dialog. On show it fills the profile name list and the address
 * list from their files. Load reads the named profile from the profile store onto the main window.
 * Delete removes a profile from the store, the index and both lists, then rewrites both list
 * files. loadProfileByName drives the same Load path without showing the dialog.
 */
#include "profiles/lprofile.h"
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"

#include <QListView>
#include "profiles/profilefiles.h"

#include <memory>

QPointer<Tsiteload> siteload;

Tsiteload::Tsiteload(TForm1 *form) : TProfileDialog(form)
{
    setupUi(this);
    finishSetup(MarsCaption1, BitBtn1, BitBtn2, [this] { BitBtn1Click(); });
    connectGuarded(deletesite, &QPushButton::clicked, this, &Tsiteload::deletesiteClick);
    connectGuarded(toloadlist->listView(), &QListView::doubleClicked, this, &Tsiteload::toloadlistDblClick);
}

void Tsiteload::FormShow()
{
    const QString base = m_form->basedir;
    setItemsKeepText(toloadlist, readListIfExists(profileNameListPath(base)), false);
    setEntries(urls, readListIfExists(addressListPath(base)), false);
}

void Tsiteload::toloadlistDblClick()
{
    // Clicking the button runs the guarded OK handler, which loads and then accepts.
    BitBtn1->click();
}

void Tsiteload::BitBtn1Click()
{
    const TBigIniFile store(profileStorePath(m_form->basedir));
    const StoredProfile p = readProfile(store, toloadlist->currentText(), m_form->implementer.placeholderEmail);
    m_form->lastruntext->setText(p.lastRun);
    m_form->showSiteRecord(p.record);
}

void Tsiteload::deletesiteClick()
{
    const QString base = m_form->basedir;
    const QString name = toloadlist->currentText();

    TBigIniFile store(profileStorePath(base));
    // The address is read before the section is erased, since it comes from that section's FORWARD
    // and URL keys; the index section is keyed by this combined address.
    const QString address = store.ReadString(name, QStringLiteral("FORWARD"), QString())
                            + store.ReadString(name, QStringLiteral("URL"), QString());
    store.EraseSection(name);
    store.UpdateFile();

    TBigIniFile index(profileIndexPath(base));
    index.EraseSection(address);
    index.UpdateFile();

    // The search runs from the end, so only the last entry equal to the address is removed.
    for (int i = urls->count() - 1; i >= 0; --i) {
        if (urls->item(i)->text() == address) {
            delete urls->takeItem(i);
            break;
        }
    }
    // The name is removed only when the edit text names the current item; otherwise toloadlist
    // keeps its items, though both files are still rewritten.
    const int selected = selectedNamedItem(toloadlist);
    if (selected >= 0)
        removeItemKeepText(toloadlist, selected);

    writeLines(profileNameListPath(base), comboItems(toloadlist));
    writeLines(addressListPath(base), entries(urls));
}

void loadProfileByName(TForm1 *form, const QString &name)
{
    // The dialog lives only for this call: unique_ptr deletes it on return or when BitBtn1Click
    // throws, and siteload, a QPointer, then reads null.
    std::unique_ptr<Tsiteload> dialog(new Tsiteload(form));
    siteload = dialog.get();
    dialog->toloadlist->setEditText(name);
    dialog->BitBtn1Click();
}
