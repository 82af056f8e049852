/*
 * Save Site Profile dialog: on show it loads the site address list into `webtext` and the profile
 * name list into `profiles`; Save writes both lists back, then the profile store and the index.
 * profileinlist and urlinlist test the dialog held in `sitesave`, so they give false when none is
 * held.
 */
#include "profiles/sprofile.h"
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/guard.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"

#include <QListView>
#include "profiles/profilefiles.h"

QPointer<Tsitesave> sitesave;

Tsitesave::Tsitesave(TForm1 *form, QWidget *parent) : TProfileDialog(form, parent)
{
    setupUi(this);
    finishSetup(MarsCaption1, BitBtn1, BitBtn2, [this] { BitBtn1Click(); });
    connectGuarded(profiles->listView(), &QListView::doubleClicked, this, &Tsitesave::profilesDblClick);
}

void Tsitesave::FormShow()
{
    const QString base = m_form->basedir;
    setEntries(webtext, readListIfExists(addressListPath(base)), false);
    setItemsKeepText(profiles, readListIfExists(profileNameListPath(base)), false);
}

void Tsitesave::profilesDblClick()
{
    // Going through BitBtn1's click runs the save and closes the dialog just as a press would.
    BitBtn1->click();
}

void Tsitesave::BitBtn1Click()
{
    const QString base = m_form->basedir;
    ensureSitesFolder(base);

    const QString name = profiles->currentText();
    if (!name.isEmpty() && !profileinlist(name))
        addItemKeepText(profiles, name);
    writeLines(profileNameListPath(base), comboItems(profiles));

    const QString address = m_form->url->text();
    if (!address.isEmpty() && !urlinlist(address))
        webtext->addItem(address);
    writeLines(addressListPath(base), entries(webtext));

    // The record is written after both lists and the index last, so the address maps to the name
    // just saved; a later save of the same address replaces that name.
    TBigIniFile store(profileStorePath(base));
    writeSiteRecord(store, name, m_form->siteRecord());
    store.UpdateFile();

    TBigIniFile index(profileIndexPath(base));
    index.WriteString(address, QStringLiteral("profile"), name);
    index.UpdateFile();
}

bool profileinlist(const QString &name)
{
    return sitesave && holdsItem(sitesave->profiles, name);
}

bool urlinlist(const QString &address)
{
    return sitesave && holdsEntry(sitesave->webtext, address);
}
