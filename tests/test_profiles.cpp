// Site profiles (Save Current Site, Load Saved Site, Delete) and batch lists
// (Save List, Load List).
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/textboxes.h"
#include "platform/base/textfile.h"
#include "platform/ui/widgets/comboboxes.h"
#include "platform/ui/widgets/marscaption.h"
#include "profiles/profiledialog.h"
#include "profiles/loadbatchlist.h"
#include "profiles/lprofile.h"
#include "profiles/profilefiles.h"
#include "profiles/savebatchlist.h"
#include "profiles/sprofile.h"
#include "tests/profiletestutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

void setSite(TForm1 *f, const QString &scheme, const QString &page, const QString &title = QStringLiteral("T"))
{
    f->url1->setEditText(scheme);
    f->url2->setText(page);
    f->title->setText(title);
}

// "Save Current Site", typing the name and pressing OK.
void saveAs(TForm1 *f, const QString &name)
{
    whenShown<Tsitesave>([name](Tsitesave *d) {
        d->profiles->setEditText(name);
        d->BitBtn1->click();
    });
    f->savedbb->click();
}

// "Load Saved Site", typing the name and pressing OK.
void loadNamed(TForm1 *f, const QString &name)
{
    whenShown<Tsiteload>([name](Tsiteload *d) {
        d->toloadlist->setEditText(name);
        d->BitBtn1->click();
    });
    f->loaddbb->click();
}

// A double click on a list entry as a user makes it: a click, then the double click.
void doubleClick(QListView *list, int row)
{
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

struct Fixture {
    TestBase base;
    DialogAnswerer answers;
    std::unique_ptr<TForm1> form = openForm();
};

} // namespace

TEST(SiteProfiles, SaveWritesTheFourFilesAndRefusesWithoutAddressOrStore)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    // With the form cleared and nothing saved yet, both buttons refuse. The answerer records the
    // two message boxes in the order they were raised, the load refusal first.
    f->cleardbbClick();
    f->loaddbb->click();
    f->savedbb->click();
    EXPECT_EQ(fx.answers.texts(), (QStringList{"You cannot load a site profile until you save one.",
                                               "You must at least have a web site entered to save."}));
    EXPECT_EQ(fx.answers.boxes.value(0).title, QStringLiteral("Vexlor"));

    setSite(f, "https://", "www.example.com/a?b=c", "a=b");
    f->desc->setPlainText(QStringLiteral("Fast\ncheap"));
    f->key18->setText(QStringLiteral("eighteen"));
    f->email->setText(QStringLiteral("ann@example.com"));
    f->url->setText(QStringLiteral("stale")); // Save rebuilds it first
    saveAs(f, QStringLiteral("Shop"));

    EXPECT_EQ(f->url->text(), QStringLiteral("https://www.example.com/a?b=c"));
    // Each list file holds one entry per line, ending in CRLF. vrxplist.vrx holds profile names
    // and vrxurls.vrx holds addresses.
    EXPECT_EQ(fx.base.read("sites/vrxplist.vrx"), QByteArray("Shop\r\n"));
    EXPECT_EQ(fx.base.read("sites/vrxurls.vrx"), QByteArray("https://www.example.com/a?b=c\r\n"));
    // The reverse index is an INI file. Its section is the address, its profile key names the
    // profile saved on that address, and a blank line follows.
    EXPECT_EQ(fx.base.read("sites/vrxurlsrev.vrx"),
              QByteArray("[https://www.example.com/a?b=c]\r\nprofile=Shop\r\n\r\n"));
    // Splitting on CRLF leaves an empty last element after the final line break. So the header is
    // at 0, the keys at 1 to 33, the blank line at 34 and the empty end at 35.
    const QStringList store = QString::fromUtf8(fx.base.read("sites/vrxprofiles.vrx")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(store.size(), 36); // head, 33 keys, empty line, end
    EXPECT_EQ(store[0], QStringLiteral("[Shop]"));
    EXPECT_EQ(store[1], QStringLiteral("FORWARD=https://"));
    EXPECT_EQ(store[2], QStringLiteral("URL=www.example.com/a?b=c"));
    EXPECT_EQ(store[3], QStringLiteral("TITLE=a=b"));
    // The line break in the description is stored as a space, and a space is added at the end.
    // DescriptionCutAndLastRunPlacement shows that trailing space dropped again on load.
    EXPECT_EQ(store[4], QStringLiteral("desc=Fast cheap "));
    // The key order is fixed by the save: KEY18 lands at 23, email at 28 and fax, the last key, at
    // 33.
    EXPECT_EQ(store[23], QStringLiteral("KEY18=eighteen"));
    EXPECT_EQ(store[28], QStringLiteral("email=ann@example.com"));
    EXPECT_EQ(store[33], QStringLiteral("fax="));
    // Only the two refusals from the start were raised; the save itself raised no box.
    EXPECT_EQ(fx.answers.boxes.size(), 2); // nothing more was said
}

// Saves in a row, each (name, address); then what the four files hold.
TEST(SiteProfiles, NamesAndAddressesAreKeptAsTyped)
{
    // One press of Save: the name typed in the dialog, plus the scheme and page put in the form
    // before it.
    struct Save { const char *name; const char *scheme; const char *page; };
    struct Case {
        const char *what;
        std::vector<Save> saves;
        QStringList names, addresses, storeSections;
        // The profile key expected under each address in the reverse index. The read below falls
        // back to "?", which matches none of the expected names, so an absent entry fails.
        std::vector<std::pair<const char *, const char *>> index; // address -> profile
        int indexSections;
    } cases[] = {
        {"empty name", {{"", "http://", "a.example"}}, {}, {"http://a.example"}, {""},
         {{"http://a.example", ""}}, 1},
        {"names differing in case", {{"Site", "http://", "a"}, {"site", "http://", "a"}},
         {"Site", "site"}, {"http://a"}, {"Site"}, {{"http://a", "site"}}, 1},
        {"addresses differing in case", {{"A", "http://", "a.example"}, {"A", "http://", "A.example"}},
         {"A"}, {"http://a.example", "http://A.example"}, {"A"}, {{"http://a.example", "A"}}, 1},
        {"changed address", {{"A", "http://", "a"}, {"A", "https://", "b"}},
         {"A"}, {"http://a", "https://b"}, {"A"}, {{"http://a", "A"}, {"https://b", "A"}}, 2},
        {"two profiles on one address", {{"A", "http://", "x"}, {"B", "http://", "x"}},
         {"A", "B"}, {"http://x"}, {"A", "B"}, {{"http://x", "B"}}, 1},
    };
    // An empty name adds no line to vrxplist.vrx but still gets a store section "" and an index
    // entry. Names differing only in case both enter the name list yet share one store section,
    // kept with the first spelling, while the index follows the last save. Addresses differing in
    // case are both listed but share one index section. A profile moved to a second address leaves
    // two index sections. Two profiles on one address leave the index naming the later one.
    for (const Case &c : cases) {
        // A fresh fixture for each case, so no case sees the files written by the one before.
        Fixture fx;
        for (const Save &s : c.saves) {
            setSite(fx.form.get(), s.scheme, s.page);
            saveAs(fx.form.get(), QString::fromUtf8(s.name));
        }
        // The name list exists even in the empty-name case, where it holds no line.
        EXPECT_TRUE(fx.base.exists("sites/vrxplist.vrx")) << c.what;
        EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), c.names) << c.what;
        EXPECT_EQ(fileLines(fx.base, "sites/vrxurls.vrx"), c.addresses) << c.what;
        // Section names keep the spelling of their first save, which is why the "Site"/"site" case
        // yields only "Site".
        EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxprofiles.vrx")).ReadSections(), c.storeSections) << c.what;
        const TBigIniFile index(fx.base.path("sites/vrxurlsrev.vrx"));
        EXPECT_EQ(index.ReadSections().size(), c.indexSections) << c.what;
        for (const auto &[address, profile] : c.index)
            EXPECT_EQ(index.ReadString(address, "profile", "?"), QString::fromUtf8(profile)) << c.what;
        // No save in any case raises a message box, the empty name included.
        EXPECT_TRUE(fx.answers.boxes.isEmpty()) << c.what;
    }
}

TEST(SiteProfiles, DeleteKeepsTheDialogOpenAndAnOkThenLoadsDefaults)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    setSite(f, "http://", "x.example", "Shared");
    saveAs(f, QStringLiteral("A"));
    saveAs(f, QStringLiteral("B"));
    // Gives A a LASTRUN key. The check at the end then shows that deleting removes the whole
    // section, stamp included.
    stampLastRun(f->basedir, QStringLiteral("A"), QStringLiteral("1/2/2026"));

    bool stayedOpen = false;
    QString textAfter;
    QStringList itemsAfter;
    // The handler runs while the dialog is shown. It captures by reference so that its findings
    // can be checked after loaddbb->click() returns.
    whenShown<Tsiteload>([&](Tsiteload *d) {
        // A screen reader finds the list with its items and picks B there.
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(d->toloadlist);
        // The combo box exposes two accessible children. The second is the drop-down list, with
        // one child per saved name.
        ASSERT_EQ(box->childCount(), 2);
        QAccessibleInterface *items = box->child(1);
        EXPECT_EQ(items->role(), QAccessible::List);
        ASSERT_EQ(items->childCount(), 2);
        EXPECT_EQ(items->child(0)->text(QAccessible::Name), QStringLiteral("A"));
        EXPECT_EQ(items->child(1)->text(QAccessible::Name), QStringLiteral("B"));
        // Selecting row 1 through the table interface has to move the combo box's current text to
        // B.
        items->tableInterface()->selectRow(1);
        EXPECT_EQ(d->toloadlist->currentText(), QStringLiteral("B"));
        // Pick A in the list, as a user would.
        QListView *list = d->toloadlist->listView();
        // Clicking row 0 in the list view then moves the current text back to A.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        EXPECT_EQ(d->toloadlist->currentText(), QStringLiteral("A"));
        // Delete removes A from the list and from the files, but leaves the dialog open with A
        // still in the edit.
        d->deletesite->click();
        stayedOpen = d->isVisible();
        textAfter = d->toloadlist->currentText();
        itemsAfter = comboItems(d->toloadlist);
        // OK now loads the name still in the edit, A, which no longer has a section.
        d->BitBtn1->click();
    });
    f->loaddbb->click();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(textAfter, QStringLiteral("A"));
    EXPECT_EQ(itemsAfter, QStringList{"B"});
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), QStringList{"B"});
    // The address goes although B still holds it.
    EXPECT_TRUE(fileLines(fx.base, "sites/vrxurls.vrx").isEmpty());
    // The address file is kept, only emptied.
    EXPECT_TRUE(fx.base.exists("sites/vrxurls.vrx"));
    // The reverse index loses its only section too, so B can no longer be found through its
    // address.
    EXPECT_TRUE(TBigIniFile(fx.base.path("sites/vrxurlsrev.vrx")).ReadSections().isEmpty());
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSections(), QStringList{"B"});
    // Searched as plain text, so no LASTRUN key survives anywhere in the store.
    EXPECT_FALSE(store.text().contains(QStringLiteral("LASTRUN")));

    // The OK after Delete loaded the defaults of the deleted name.
    EXPECT_EQ(f->url1->currentText(), QString());
    EXPECT_EQ(f->url2->text(), QString());
    EXPECT_EQ(f->url->text(), QString());
    // Absent keys fall back to fixed defaults: "None Entered" for text fields, a placeholder for
    // email, and "Unknown" in the last-run line.
    EXPECT_EQ(f->title->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->email->text(), QStringLiteral("none@example.com"));
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: Unknown"));
    EXPECT_TRUE(fx.answers.boxes.isEmpty());
}

TEST(SiteProfiles, LoadTakesEachKeyOrItsDefault)
{
    Fixture fx;
    // Written by hand, with a section before the one loaded, whose TITLE must not leak into it,
    // and with keys in mixed letter case.
    fx.base.write("sites/vrxprofiles.vrx",
                  "[Other]\r\nTITLE=not this one\r\n"
                  "[hand made]\r\n"
                  "lastrun=Last Submission: 3/4/2025\r\n"
                  "forward=https://\r\n"
                  "url=hand.example/x=y\r\n"
                  "DESC=Typed by hand \r\n"
                  "category=No Such Category\r\n"
                  "KEY3=three\r\n"
                  "name=\r\n"
                  "CITY=\r\n"
                  "zip=\r\n");
    TForm1 *f = fx.form.get();
    f->key1->setText(QStringLiteral("old"));
    // The name differs in letter case from the section "hand made", and the keys differ from the
    // case a save writes. Both still match.
    loadNamed(f, QStringLiteral("Hand Made"));
    // The lastrun value is shown exactly as stored, prefix included.
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: 3/4/2025"));
    EXPECT_EQ(f->url1->currentText(), QStringLiteral("https://"));
    EXPECT_EQ(f->url->text(), QStringLiteral("https://hand.example/x=y"));
    // TITLE is absent from this section, and the Other section's value is not taken.
    EXPECT_EQ(f->title->text(), QStringLiteral("None Entered"));
    // The trailing space of "Typed by hand " is dropped.
    EXPECT_EQ(f->desc->toPlainText(), QStringLiteral("Typed by hand"));
    // A category the combo box does not list is still shown as its text.
    EXPECT_EQ(f->category->currentText(), QStringLiteral("No Such Category"));
    // KEY1 is absent, so the text set before the load is replaced by the empty default.
    EXPECT_EQ(f->key1->text(), QString());
    EXPECT_EQ(f->key3->text(), QStringLiteral("three"));
    // Present but empty stays empty; absent takes the default.
    EXPECT_EQ(f->name->text(), QString());
    EXPECT_EQ(f->city->text(), QString());
    EXPECT_EQ(f->zip->text(), QString());
    // Most absent fields take "None Entered"; email, state, phone and fax have defaults of their
    // own.
    EXPECT_EQ(f->company->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->country->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->email->text(), QStringLiteral("none@example.com"));
    EXPECT_EQ(f->address->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->state->text(), QStringLiteral("NA"));
    EXPECT_EQ(f->phone->text(), QStringLiteral("000-000-0000"));
    EXPECT_EQ(f->fax->text(), QStringLiteral("000-000-0000"));
    // Load writes nothing.
    EXPECT_FALSE(fx.base.exists("sites/vrxplist.vrx"));
    // Loading creates neither the name list nor the reverse index.
    EXPECT_FALSE(fx.base.exists("sites/vrxurlsrev.vrx"));

    // A name without a section: every default, and the category default.
    loadNamed(f, QStringLiteral("nobody"));
    EXPECT_EQ(f->url->text(), QString());
    // Miscellaneous appears only when the key is missing. A present key naming no listed category
    // is shown as is, like No Such Category above.
    EXPECT_EQ(f->category->currentText(), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(f->desc->toPlainText(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: Unknown"));
}

TEST(SiteProfiles, DescriptionCutAndLastRunPlacement)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    setSite(f, "http://", "d.example", "First");
    f->desc->setPlainText(QStringLiteral("Fast\ncheap"));
    saveAs(f, QStringLiteral("D"));
    // Clearing first makes the load the only source of what desc shows.
    f->cleardbbClick();
    loadNamed(f, QStringLiteral("D"));
    // exactPlainText reads the text as held, so the trailing space added by the save would show
    // here; it is gone.
    EXPECT_EQ(exactPlainText(f->desc), QStringLiteral("Fast cheap"));
    // Saved and loaded again: unchanged, no blank gained.
    const QByteArray stored = fx.base.read("sites/vrxprofiles.vrx");
    saveAs(f, QStringLiteral("D"));
    loadNamed(f, QStringLiteral("D"));
    EXPECT_EQ(exactPlainText(f->desc), QStringLiteral("Fast cheap"));
    EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), stored);

    // The first stamp goes after the record; a later save rewrites the record
    // in place and leaves it.
    stampLastRun(f->basedir, QStringLiteral("D"), QStringLiteral("5/6/2026"));
    f->title->setText(QStringLiteral("Second"));
    // 256 characters, longer than the 250 that the store keeps.
    f->desc->setPlainText(QString(256, QLatin1Char('d')));
    // "d" finds section D. The header keeps its first spelling and the keys are rewritten where
    // they stand, so LASTRUN stays after them.
    saveAs(f, QStringLiteral("d")); // same section, other letter case
    const QStringList lines = QString::fromUtf8(fx.base.read("sites/vrxprofiles.vrx")).split(QStringLiteral("\r\n"));
    // The 36 lines from before plus LASTRUN at 34, which moves the blank line to 35 and the empty
    // end to 36.
    ASSERT_EQ(lines.size(), 37);
    EXPECT_EQ(lines[0], QStringLiteral("[D]"));
    EXPECT_EQ(lines[3], QStringLiteral("TITLE=Second"));
    // Only the first 250 of the 256 characters are stored.
    EXPECT_EQ(lines[4], QStringLiteral("desc=") + QString(250, QLatin1Char('d')));
    EXPECT_EQ(lines[33], QStringLiteral("fax="));
    EXPECT_EQ(lines[34], QStringLiteral("LASTRUN=Last Submission: 5/6/2026"));
    // A later stamp under "d" replaces the value on the same line instead of adding another.
    stampLastRun(f->basedir, QStringLiteral("d"), QStringLiteral("7/8/2026"));
    EXPECT_EQ(QString::fromUtf8(fx.base.read("sites/vrxprofiles.vrx")).split(QStringLiteral("\r\n")).value(34),
              QStringLiteral("LASTRUN=Last Submission: 7/8/2026"));
    loadNamed(f, QStringLiteral("D"));
    // Loading shows the newest stamp.
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: 7/8/2026"));
}

TEST(SiteProfiles, LoadRebuildsTheAddressHoweverTheDialogWasLeft)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    setSite(f, "http://", "c.example");
    saveAs(f, QStringLiteral("C"));
    // Setting the scheme's edit text does not rebuild url, as the next check shows.
    f->url1->setEditText(QStringLiteral("https://")); // url not rebuilt yet
    EXPECT_EQ(f->url->text(), QStringLiteral("http://c.example"));
    // BitBtn2 leaves the dialog without loading a profile. The address is still rebuilt from the
    // current scheme and page.
    whenShown<Tsiteload>([](Tsiteload *d) { d->BitBtn2->click(); });
    f->loaddbb->click();
    EXPECT_EQ(f->url->text(), QStringLiteral("https://c.example"));
    // The global dialog pointer is null once the dialog is gone.
    EXPECT_FALSE(siteload); // destroyed
}

TEST(SiteProfiles, DoubleClickInTheListActsAsOk)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    setSite(f, "http://", "one.example", "One");
    saveAs(f, QStringLiteral("One"));
    setSite(f, "http://", "two.example", "Two");
    saveAs(f, QStringLiteral("Two"));
    // Saving: a double click on "One" saves the page under that name.
    setSite(f, "http://", "one.example", "One again");
    whenShown<Tsitesave>([](Tsitesave *d) {
        QListView *list = d->profiles->listView();
        // Row 0 holds One and row 1 holds Two.
        doubleClick(list, 0);
    });
    f->savedbb->click();
    // The double click saved under One without BitBtn1 being pressed.
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxprofiles.vrx")).ReadString("One", "TITLE", "?"),
              QStringLiteral("One again"));
    // Loading: a double click on "Two" loads it.
    whenShown<Tsiteload>([](Tsiteload *d) {
        QListView *list = d->toloadlist->listView();
        doubleClick(list, 1);
    });
    f->loaddbb->click();
    EXPECT_EQ(f->title->text(), QStringLiteral("Two"));
    // Both dialogs were destroyed after closing on the double click.
    EXPECT_FALSE(sitesave);
    EXPECT_FALSE(siteload);
}

TEST(SiteProfiles, FromCodeOnUnshownDialogsWithTheListsOfTheHeldDialog)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    // The name and address lists exist beforehand; they are read into the held dialog below.
    fx.base.write("sites/vrxplist.vrx", "Old\r\n");
    fx.base.write("sites/vrxurls.vrx", "http://old.example\r\n");
    {
        // Saving under a name, as the import does: the caller fills the lists.
        Tsitesave held(f);
        // A second dialog holding "New". It shows that only the dialog sitesave points at is
        // consulted.
        Tsitesave other(f);
        setItemsKeepText(other.profiles, {"New"}, false);
        // sitesave points at a stack object that ends with this block; the test expects it null
        // after the block.
        sitesave = &held;
        setItemsKeepText(held.profiles, readLines(fx.base.path("sites/vrxplist.vrx")), false);
        setEntries(held.webtext, readLines(fx.base.path("sites/vrxurls.vrx")), false);
        EXPECT_TRUE(profileinlist(QStringLiteral("Old")));
        // Name lookup is exact in letter case: "old" is not "Old".
        EXPECT_FALSE(profileinlist(QStringLiteral("old")));
        EXPECT_FALSE(profileinlist(QStringLiteral("New"))); // only the held dialog counts
        EXPECT_TRUE(urlinlist(QStringLiteral("http://old.example")));
        setSite(f, "http://", "new.example", "New site");
        // Without the save button nothing rebuilds url, so it is rebuilt here before BitBtn1Click.
        f->rebuildUrl();
        held.profiles->setEditText(QStringLiteral("New"));
        // Calling the slot directly saves without the dialog ever being shown.
        held.BitBtn1Click();
        // The same dialog serves the next save with what the last one added.
        setSite(f, "http://", "new2.example", "Second");
        f->rebuildUrl();
        held.profiles->setEditText(QStringLiteral("New"));
        // The second save under New adds no second New to the names, but does add its new address,
        // as the checks after the block show.
        held.BitBtn1Click();
        // The dialog is left hidden after each save.
        EXPECT_FALSE(held.isVisible());
    }
    // held was destroyed at the end of the block, and sitesave is expected to be null again.
    EXPECT_FALSE(sitesave);
    // Old stays first, and New appears once although it was saved twice.
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), (QStringList{"Old", "New"}));
    EXPECT_EQ(fileLines(fx.base, "sites/vrxurls.vrx"),
              (QStringList{"http://old.example", "http://new.example", "http://new2.example"}));

    f->cleardbbClick();
    // Loads without any dialog, so siteload stays null.
    loadProfileByName(f, QStringLiteral("New"));
    EXPECT_FALSE(siteload);
    // The second save under New replaced the first, so its title and address are the ones loaded.
    EXPECT_EQ(f->title->text(), QStringLiteral("Second"));
    EXPECT_EQ(f->url->text(), QStringLiteral("http://new2.example"));
    EXPECT_TRUE(fx.answers.boxes.isEmpty());
}

TEST(SiteProfiles, AFullDiskLeavesTheStoreWholeAndShowsTheError)
{
    // The store already beyond the limit, and a store that the save makes
    // grow across it (written out only when the file is closed).
    for (const int sections : {400, 60}) {
        // A new fixture for each size, so neither case starts from files the other wrote.
        Fixture fx;
        TForm1 *f = fx.form.get();
        QByteArray big;
        // Each section is "[P", the number, "]", CRLF, "TITLE=", 40 x and CRLF: 54 bytes for a
        // one-digit number, 55 for two digits, 56 for three. 60 sections make 10*54 + 50*55 = 3290
        // bytes, under the limit of 3390. 400 sections make 540 + 4950 + 16800 = 22290 bytes, so
        // the limit is capped at 4096, below what the store already holds.
        for (int i = 0; i < sections; ++i)
            big += "[P" + QByteArray::number(i) + "]\r\nTITLE=" + QByteArray(40, 'x') + "\r\n";
        fx.base.write("sites/vrxprofiles.vrx", big);
        setSite(f, "http://", "full.example");
        bool stayedOpen = false;
        {
            // The limit holds only inside this block and is lifted before the files are read back.
            FileSizeLimit limit(qMin(4096, int(big.size()) + 100));
            whenShown<Tsitesave>([&](Tsitesave *d) {
                d->profiles->setEditText(QStringLiteral("Full"));
                // The save fails on the store and the dialog stays open, so BitBtn2 closes it
                // afterwards.
                d->BitBtn1->click();
                stayedOpen = d->isVisible();
                d->BitBtn2->click();
            });
            f->savedbb->click();
        }
        EXPECT_TRUE(stayedOpen) << sections;
        // Exactly one box, and its text names the store file.
        ASSERT_EQ(fx.answers.boxes.size(), 1) << sections;
        EXPECT_TRUE(fx.answers.boxes[0].text.contains(QStringLiteral("vrxprofiles.vrx")))
            << fx.answers.boxes[0].text.toStdString();
        // The store keeps the same bytes as before, whichever size caused the failure.
        EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), big) << sections;
        // What was written before the error stays written; the index was not reached.
        EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), QStringList{"Full"});
        // The reverse index is written after the store, so it never appears here.
        EXPECT_FALSE(fx.base.exists("sites/vrxurlsrev.vrx"));
    }
}

TEST(SiteProfiles, StoredFilesBeyondTheSizeLimitShowTheirError)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    // Each case pairs a file made too large with the dialog action that reads it.
    const struct {
        const char *file;
        std::function<void()> action;
    } cases[] = {
        {"sites/vrxprofiles.vrx",
         [f] {
             whenShown<Tsiteload>([](Tsiteload *d) {
                 d->toloadlist->setEditText(QStringLiteral("Mine"));
                 d->BitBtn1->click();
                 // If the error keeps the dialog open, BitBtn2 closes it so that the button's
                 // click can return.
                 if (d->isVisible())
                     d->BitBtn2->click();
             });
             f->loaddbb->click();
         }},
        {"sites/Big.vrb",
         [f] {
             whenShown<Tloadbatch>([](Tloadbatch *d) {
                 d->toloadlist->setEditText(QStringLiteral("Big"));
                 d->BitBtn1->click();
                 if (d->isVisible()) // an error keeps the dialog open
                     d->BitBtn2->click();
             });
             // BitBtn9 opens the load-batch dialog, as in BatchLists.SaveAndLoad.
             f->BitBtn9->click();
         }},
    };
    // Both names are listed, so each dialog accepts its name and goes on to read the file.
    fx.base.write("sites/vrxplist.vrx", "Mine\r\n");
    fx.base.write("sites/vrxbatch.vrx", "Big\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fx.base.path(QString::fromLatin1(c.file));
        {
            // Sparse: refused unread.
            QFile huge(path);
            // resize grows the file to one byte over the limit without writing data. The reader
            // refuses it on its size alone.
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxReadFileBytes + 1));
        }
        // Clears the previous case's boxes, so each case expects exactly one message.
        fx.answers.boxes.clear();
        c.action();
        // The message quotes the file's full path.
        EXPECT_EQ(fx.answers.texts(),
                  QStringList{QStringLiteral("Cannot read file \"%1\": it is larger than 64 MB.").arg(path)});
        // The file was left as made, neither read nor cut.
        EXPECT_EQ(QFileInfo(path).size(), kMaxReadFileBytes + 1);
        // Both dialogs are destroyed whether or not the error kept them open first.
        EXPECT_FALSE(siteload);
        EXPECT_FALSE(loadbatch);
    }
}

TEST(SiteProfiles, DialogsAreNamedAndTitled)
{
    Fixture fx;
    // Built directly on the stack and shown below, without going through the form's buttons.
    Tsitesave save(fx.form.get());
    Tsiteload load(fx.form.get());
    Tsavebatch sb(fx.form.get());
    Tloadbatch lb(fx.form.get());
    EXPECT_EQ(save.windowTitle(), QStringLiteral("Save Site Profile"));
    EXPECT_EQ(load.windowTitle(), QStringLiteral("Load Site Profile"));
    EXPECT_EQ(sb.windowTitle(), QStringLiteral("Save Batch List"));
    EXPECT_EQ(lb.windowTitle(), QStringLiteral("Load Batch List"));
    EXPECT_EQ(save.objectName(), QStringLiteral("sitesave"));
    EXPECT_EQ(load.objectName(), QStringLiteral("siteload"));
    EXPECT_EQ(sb.objectName(), QStringLiteral("savebatch"));
    EXPECT_EQ(lb.objectName(), QStringLiteral("loadbatch"));
    // Each dialog carries its help topic as a number in the helpTopic property.
    EXPECT_EQ(save.property("helpTopic").toInt(), 1041);
    EXPECT_EQ(load.property("helpTopic").toInt(), 1027);
    EXPECT_EQ(lb.property("helpTopic").toInt(), 1028);
    EXPECT_EQ(sb.property("helpTopic").toInt(), 1042);
    // The save dialog draws no system frame; MarsCaption1 supplies the caption, with the buttons
    // of a default TitleButtons.
    EXPECT_TRUE(save.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(save.MarsCaption1->buttons(), TitleButtons());
    // BitBtn1 is the default button in both profile dialogs.
    EXPECT_TRUE(save.BitBtn1->isDefault());
    EXPECT_TRUE(load.BitBtn1->isDefault());
    save.show();
    // Processes the show before visibility is read.
    QApplication::processEvents();
    // webtext holds the addresses used by the save but is never displayed.
    EXPECT_FALSE(save.webtext->isVisible());
    EXPECT_EQ(save.profiles->accessibleName(), QStringLiteral("Profile name"));
    load.show();
    sb.show();
    lb.show();
    QApplication::processEvents();
    // No control in any of the four dialogs is left without an accessible name.
    EXPECT_EQ(unnamedControls(&save, save.MarsCaption1), QStringList());
    EXPECT_EQ(unnamedControls(&load, load.MarsCaption1), QStringList());
    EXPECT_EQ(unnamedControls(&sb, sb.MarsCaption1), QStringList());
    EXPECT_EQ(unnamedControls(&lb, lb.MarsCaption1), QStringList());
    // Each dialog's list, always shown under its edit, is in the accessibility
    // tree, named for what it holds; the box is labelled by the dialog's prompt.
    const struct {
        TSimpleComboBox *box;
        const char *name, *list, *label;
    } boxes[] = {
        {save.profiles, "Profile name", "Saved profiles", "Enter a name for this site profile"},
        {load.toloadlist, "Profile to load", "Saved profiles", "Please select a site to load:"},
        {sb.profiles, "Batch list name", "Saved batch lists", "Please select a name for this batch list:"},
        {lb.toloadlist, "Batch list to load", "Saved batch lists", "Please select a batch list to load:"},
    };
    for (const auto &b : boxes) {
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(b.box);
        EXPECT_EQ(acc->role(), QAccessible::ComboBox) << b.name;
        EXPECT_EQ(acc->text(QAccessible::Name), QString::fromUtf8(b.name));
        EXPECT_EQ(accessibleLabels(b.box), QString::fromUtf8(b.label)) << b.name;
        // Child 1 is the list view itself, with one accessible child per item.
        ASSERT_EQ(acc->childCount(), 2);
        EXPECT_EQ(acc->child(1)->role(), QAccessible::List);
        EXPECT_EQ(acc->child(1)->object(), b.box->listView());
        EXPECT_EQ(acc->child(1)->text(QAccessible::Name), QString::fromUtf8(b.list)) << b.name;
        EXPECT_EQ(acc->child(1)->childCount(), b.box->count());
    }
}

TEST(BatchLists, SaveAndLoad)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    // No list is saved yet and ListBox4 is empty, so both buttons refuse.
    f->BitBtn9->click();
    f->BitBtn10->click();
    EXPECT_EQ(fx.answers.texts(), (QStringList{"You cannot load a batch list until you save one.",
                                               "Before saving a batch list, you must add items."}));
    // Cleared so that the checks below count only new boxes.
    fx.answers.boxes.clear();

    // The handler is registered before the click that opens the dialog, as in saveAs.
    auto saveList = [f](const QString &name) {
        whenShown<Tsavebatch>([name](Tsavebatch *d) {
            d->profiles->setEditText(name);
            d->BitBtn1->click();
        });
        f->BitBtn10->click();
    };
    // On an error the dialog stays open, so the handler closes it with BitBtn2 for the click to
    // return.
    auto loadList = [f](const QString &name) {
        whenShown<Tloadbatch>([name](Tloadbatch *d) {
            d->toloadlist->setEditText(name);
            d->BitBtn1->click();
            if (d->isVisible()) // an error keeps the dialog open
                d->BitBtn2->click();
        });
        f->BitBtn9->click();
    };

    // b is added before a, yet the file below comes out a then b, in the list's sorted order.
    for (const char *s : {"http://b.example", "http://a.example"})
        addSorted(f->ListBox4, QString::fromUtf8(s));
    saveList(QStringLiteral("Mine"));
    // Names go into vrxbatch.vrx; the entries go into a .vrb file named after the list.
    EXPECT_EQ(fx.base.read("sites/vrxbatch.vrx"), QByteArray("Mine\r\n"));
    EXPECT_EQ(fx.base.read("sites/Mine.vrb"), QByteArray("http://a.example\r\nhttp://b.example\r\n"));
    // The same name again replaces the list and leaves the names; other
    // letter case is a further name; the empty name writes ".vrb".
    addSorted(f->ListBox4, QStringLiteral("http://c.example"));
    // Saving "Mine" again rewrites Mine.vrb with three entries but adds no second Mine to the
    // names.
    saveList(QStringLiteral("Mine"));
    saveList(QStringLiteral("mine"));
    // The empty name writes sites/.vrb yet adds no line to the names.
    saveList(QString());
    EXPECT_EQ(fileLines(fx.base, "sites/vrxbatch.vrx"), (QStringList{"Mine", "mine"}));
    EXPECT_EQ(fileLines(fx.base, "sites/Mine.vrb").size(), 3);
    EXPECT_TRUE(fx.base.exists("sites/.vrb"));
    // A name never leaves the sites folder.
    saveList(QStringLiteral("../escaped"));
    // The slash becomes an underscore in the file name, so the file stays in sites. The name list
    // keeps the name as typed.
    EXPECT_TRUE(fx.base.exists("sites/.._escaped.vrb"));
    EXPECT_FALSE(fx.base.exists("escaped.vrb"));
    EXPECT_EQ(fileLines(fx.base, "sites/vrxbatch.vrx").last(), QStringLiteral("../escaped"));

    // Loading replaces the list; repeated lines stay; entries show sorted.
    fx.base.write("sites/hand.vrb", "http://z.example\r\nhttp://m.example\r\nhttp://z.example\r\n");
    loadList(QStringLiteral("hand"));
    EXPECT_EQ(listEntries(f->ListBox4), (QStringList{"http://m.example", "http://z.example", "http://z.example"}));
    // The name maps to the same file as on saving, which holds the three entries a, b and c.
    loadList(QStringLiteral("../escaped"));
    EXPECT_EQ(listEntries(f->ListBox4).size(), 3);
    EXPECT_TRUE(fx.answers.boxes.isEmpty());

    // A name without a file: the list stays cleared and the error is shown.
    loadList(QStringLiteral("never saved"));
    // The list was emptied before the read and stays empty after the failure.
    EXPECT_EQ(f->ListBox4->count(), 0);
    ASSERT_EQ(fx.answers.boxes.size(), 1);
    // The message names the missing file.
    EXPECT_TRUE(fx.answers.boxes[0].text.contains(QStringLiteral("never saved.vrb")));
    EXPECT_FALSE(loadbatch);
    EXPECT_FALSE(savebatch);
}
