// Import and AutoRun: the batch folder's file list, Save Selected, Delete
// Selected and Submit Selected.
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/base/datetext.h"
#include "platform/base/exceptions.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/filelistbox.h"
#include "platform/ui/widgets/comboboxes.h"
#include "platform/ui/widgets/marscaption.h"
#include "profiles/profiledialog.h"
#include "profiles/batchrun.h"
#include "profiles/lprofile.h"
#include "profiles/profilefiles.h"
#include "profiles/sprofile.h"
#include "tests/profiletestutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/httprecord.h"
#include "tests/support/mailrecord.h"
#include "tests/support/peer.h"
#include "tests/support/qtry.h"
#include "tests/support/uidriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Builds an import file whose keys sit in the second section, after a decoy [Other] section with
// its own PROFILE. A null argument leaves its key out entirely, while an empty string writes the
// key with no value. `more` is appended after TITLE in the same section.
QByteArray importFile(const char *profile, const char *forward, const char *url, const char *title,
                      const char *more = "")
{
    QByteArray out = "[Other]\r\nPROFILE=not this\r\n[Vexlor Profile]\r\n";
    if (profile)
        out += QByteArray("PROFILE=") + profile + "\r\n";
    if (forward)
        out += QByteArray("FORWARD=") + forward + "\r\n";
    if (url)
        out += QByteArray("URL=") + url + "\r\n";
    if (title)
        out += QByteArray("TITLE=") + title + "\r\n";
    return out + more;
}

// Member order matters: the base folder is made and entered before the answerer starts polling and
// before openForm builds the window on it. Destruction runs in reverse, so the window goes before
// the folder and settings are restored.
struct Fixture {
    TestBase base;
    DialogAnswerer answers;
    std::unique_ptr<TForm1> form = openForm();

    // File, "Import and AutoRun".
    Tautobatch *openImport()
    {
        form->BatchRun1->trigger();
        QApplication::processEvents();
        // The window is reached through the global autobatch pointer the action sets; qobject_cast
        // yields null when it holds nothing.
        return qobject_cast<Tautobatch *>(autobatch.data());
    }
};

// Selects every row of the window's file list, so the actions act on all listed files.
void selectAll(Tautobatch *w)
{
    for (int i = 0; i < w->files->count(); ++i)
        w->files->item(i)->setSelected(true);
}

} // namespace

TEST(FileListBox, ListsRegularVisibleFilesSortedByName)
{
    TestBase base;
    const QString dir = base.path("batch");
    // .hidden must be left out; the others stay whatever the letter case of their extension.
    for (const char *name : {"b.ini", "A.txt", "noext", "c.INI", ".hidden"})
        base.write(QStringLiteral("batch/") + QString::fromLatin1(name), "x");
    // A folder named like a list file, a FIFO, a dangling link, a link to a regular file and a
    // socket follow; of these, only link.ini is expected in the list.
    QDir(dir).mkdir(QStringLiteral("folder.ini"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.ini").constData(), 0600), 0);
    QFile::link(dir + QStringLiteral("/gone"), dir + QStringLiteral("/dangling.ini"));
    QFile::link(dir + QStringLiteral("/b.ini"), dir + QStringLiteral("/link.ini"));
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(dir + "/sock.ini");
        // Binding is skipped when the path would not fit in sun_path, and then no socket file
        // exists.
        if (size_t(p.size()) < sizeof(addr.sun_path)) {
            memcpy(addr.sun_path, p.constData(), size_t(p.size()));
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        }
        close(fd);
    }

    TFileListBox box;
    box.setDirectory(dir);
    EXPECT_EQ(box.mask(), QStringLiteral("*.*"));
    QStringList shown;
    for (int i = 0; i < box.count(); ++i)
        shown << box.item(i)->text();
    // In name order, and the default mask *.* also matches noext, which has no dot.
    EXPECT_EQ(shown, (QStringList{"A.txt", "b.ini", "c.INI", "link.ini", "noext"}));
    EXPECT_EQ(box.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(box.filePath(1), dir + QStringLiteral("/b.ini"));
    box.setMask(QStringLiteral("*.ini;?.TXT"));
    // The two patterns, split at ';', match in any letter case: b.ini, c.INI and link.ini by
    // *.ini, and A.txt by ?.TXT, make 4.
    EXPECT_EQ(box.count(), 4);
    box.setDirectory(base.path("missing"));
    // A missing folder empties the list rather than keeping the old entries.
    EXPECT_EQ(box.count(), 0);

    // A file that turned into a pipe since the list was read does not hold
    // the import: it reads as a file without keys.
    const ImportFile f = readImportFile(dir + QStringLiteral("/pipe.ini"), QStringLiteral("p@example.com"));
    EXPECT_EQ(f.profile, QString());
    // The fallback e-mail passed in fills the Email field when the file gives none.
    EXPECT_EQ(f.record[SiteField::Email], QStringLiteral("p@example.com"));
}

TEST(ImportAndAutoRun, WindowIsModelessNewOnEveryUseAndReleasedOnCancel)
{
    Fixture fx;
    fx.base.write("batch/one.vrx", "x");
    Tautobatch *first = fx.openImport();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Import and AutoRun"));
    EXPECT_EQ(first->objectName(), QStringLiteral("autobatch"));
    EXPECT_EQ(first->property("helpTopic").toInt(), 2003);
    EXPECT_EQ(first->files->count(), 1);
    EXPECT_TRUE(first->majorengines->isChecked());
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    // The main window stays usable meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The main window still takes input while the import window is open.
    fx.form->title->setText(QStringLiteral("typed meanwhile"));

    fx.base.write("batch/two.vrx", "x");
    QPointer<Tautobatch> second = fx.openImport();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first);
    EXPECT_EQ(second->files->count(), 2); // read when shown
    second->Button3->click();
    // Cancel deletes the window, so the QPointer turns null and the global autobatch is cleared
    // with it.
    QTRY_VERIFY(second.isNull());
    EXPECT_FALSE(autobatch);
    EXPECT_TRUE(fx.answers.boxes.isEmpty());

    // Every control can be named by a screen reader, and the window reads
    // as a window; Escape acts as Cancel.
    QPointer<Tautobatch> third = fx.openImport();
    // Passing MarsCaption1 as the title bar leaves out the caption's own buttons from the check.
    EXPECT_EQ(unnamedControls(third, third->MarsCaption1), QStringList());
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(third.data());
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::Window);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("Import and AutoRun"));
    // Escape pressed in the file list closes the window just as Cancel does, again with no message
    // box.
    QTest::keyClick(third->files, Qt::Key_Escape);
    QTRY_VERIFY(third.isNull());
    EXPECT_TRUE(fx.answers.boxes.isEmpty());
}

TEST(ImportAndAutoRun, SaveSelectedSavesOnlyFilesThatNameAProfile)
{
    Fixture fx;
    // An empty PROFILE counts as none, so first.vrx must not be saved.
    fx.base.write("batch/1first.vrx", importFile("", "http://", "first.example", "First"));
    fx.base.write("batch/2second.vrx",
                  importFile("Second", "https://", "second.example", "Second site",
                             "desc=Fine things \r\nCATEGORY=Not Listed\r\nKEY2=two\r\nEMAIL=\r\n"));
    // Keys outside any section name no profile either.
    fx.base.write("batch/3third", "This is no INI file at all\r\nTITLE=outside any section\r\n");
    // Sorted last and left unselected, since only rows 0 to 2 are selected, so Unselected must not
    // appear.
    fx.base.write("batch/4unselected.vrx", importFile("Unselected", "http://", "u.example", "U"));
    fx.base.write("sites/vrxplist.vrx", "Kept\r\n");
    fx.base.write("sites/vrxurls.vrx", "http://kept.example\r\n");
    fx.form->lastruntext->setText(QStringLiteral("Last Submission: 1/1/2020"));
    Tautobatch *w = fx.openImport();
    ASSERT_EQ(w->files->count(), 4);
    for (int i = 0; i < 3; ++i)
        w->files->item(i)->setSelected(true);
    w->Button2->click();

    EXPECT_EQ(fx.answers.texts(), QStringList{"Batch Diretcory profiles have been saved as Vexlor Profiles."});
    // Saved names are appended after the existing entries.
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), (QStringList{"Kept", "Second"}));
    EXPECT_EQ(fileLines(fx.base, "sites/vrxurls.vrx"), (QStringList{"http://kept.example", "https://second.example"}));
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSections(), QStringList{"Second"});
    EXPECT_EQ(store.ReadString("Second", "TITLE", "?"), QStringLiteral("Second site"));
    // Keys keep their letter case and values their trailing space as written in the import file.
    EXPECT_EQ(store.ReadString("Second", "desc", "?"), QStringLiteral("Fine things "));
    EXPECT_EQ(store.ReadString("Second", "CATEGORY", "?"), QStringLiteral("Not Listed"));
    EXPECT_EQ(store.ReadString("Second", "KEY2", "?"), QStringLiteral("two"));
    // An EMAIL key present but empty stays empty, while an absent key such as address gets the
    // default None Entered.
    EXPECT_EQ(store.ReadString("Second", "email", "?"), QString());
    EXPECT_EQ(store.ReadString("Second", "address", "?"), QStringLiteral("None Entered"));
    // The reverse index maps the full address to the profile name.
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxurlsrev.vrx")).ReadString("https://second.example", "profile", "?"),
              QStringLiteral("Second"));
    // The page holds the last selected file's record: all defaults here.
    TForm1 *f = fx.form.get();
    EXPECT_EQ(f->url->text(), QString());
    EXPECT_EQ(f->title->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->category->currentText(), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(f->email->text(), QStringLiteral("none@example.com"));
    EXPECT_EQ(f->zip->text(), QStringLiteral("00000"));
    // The last-run text is left as the test set it.
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: 1/1/2020"));
    // The global sitesave is still empty after the save.
    EXPECT_FALSE(sitesave);

    // Nothing selected: nothing saved, the message all the same.
    w->files->clearSelection();
    // The store's bytes are kept to prove that a save with nothing selected writes nothing.
    const QByteArray before = fx.base.read("sites/vrxprofiles.vrx");
    w->Button2->click();
    EXPECT_EQ(fx.answers.boxes.size(), 2);
    EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), before);
}

TEST(ImportAndAutoRun, AnImportFileBeyondTheSizeLimitShowsItsError)
{
    Fixture fx;
    fx.base.write("batch/a.vrx", importFile("First", "http://", "a.example", "From A"));
    {
        // 20 GB, sparse: refused unread.
        QFile huge(fx.base.path("batch/b.vrx"));
        // resize on a new file leaves it sparse: 20 × 1024³ = 21,474,836,480 bytes, far above the
        // 64 MB (67,108,864 bytes) the message names, yet it takes no disk space.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(20LL * 1024 * 1024 * 1024));
    }
    // Files are taken in list order, a.vrx before b.vrx, so the oversized file is reached second.
    Tautobatch *w = fx.openImport();
    selectAll(w);
    w->Button2->click();
    EXPECT_EQ(fx.answers.texts(), QStringList{QStringLiteral("Cannot read file \"%1\": it is larger than 64 MB.")
                                                  .arg(fx.base.path("batch/b.vrx"))});
    // The file before it was imported; the window stays for another try.
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), QStringList{"First"});
    EXPECT_TRUE(w->isVisible());
}

TEST(ImportAndAutoRun, TwoFilesNamingOneProfile)
{
    Fixture fx;
    fx.base.write("batch/a.vrx", importFile("Same", "http://", "a.example", "From A"));
    fx.base.write("batch/b.vrx", importFile("Same", "http://", "b.example", "From B", "category=Personal\r\n"));
    Tautobatch *w = fx.openImport();
    selectAll(w);
    w->Button2->click();
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    // Both files are imported in list order, so b.vrx's values overwrite a.vrx's in the one
    // section.
    EXPECT_EQ(store.ReadString("Same", "TITLE", "?"), QStringLiteral("From B"));
    EXPECT_EQ(store.ReadString("Same", "URL", "?"), QStringLiteral("b.example"));
    const TBigIniFile index(fx.base.path("sites/vrxurlsrev.vrx"));
    // Both addresses stay in the index, each pointing at the one profile.
    EXPECT_EQ(index.ReadString("http://a.example", "profile", "?"), QStringLiteral("Same"));
    EXPECT_EQ(index.ReadString("http://b.example", "profile", "?"), QStringLiteral("Same"));
    // The profile list holds the name once even though two files gave it.
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), QStringList{"Same"});
    // The page shows the last file's record, including the category only b.vrx set.
    EXPECT_EQ(fx.form->category->currentText(), QStringLiteral("Personal"));
}

// A file naming a profile but no address: the profile is saved, the site
// address list gains nothing, and the index maps the empty address to it.
TEST(ImportAndAutoRun, AFileWithoutAnAddressSavesItsProfileWithoutOne)
{
    Fixture fx;
    fx.base.write("batch/a.vrx", importFile("Nowhere", nullptr, nullptr, "No address"));
    fx.base.write("sites/vrxurls.vrx", "http://kept.example\r\n");
    Tautobatch *w = fx.openImport();
    selectAll(w);
    w->Button2->click();
    EXPECT_EQ(fx.base.read("sites/vrxurls.vrx"), QByteArray("http://kept.example\r\n"));
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxprofiles.vrx")).ReadString("Nowhere", "TITLE", "?"),
              QStringLiteral("No address"));
    const TBigIniFile index(fx.base.path("sites/vrxurlsrev.vrx"));
    // The index has exactly one section, and its name is empty.
    EXPECT_EQ(index.ReadSections(), QStringList{QString()});
    EXPECT_EQ(index.ReadString(QString(), "profile", "?"), QStringLiteral("Nowhere"));
}

TEST(ImportAndAutoRun, AnErrorWhileSavingEndsTheImportAtThatFile)
{
    Fixture fx;
    fx.base.write("batch/1.vrx", importFile("P1", "http://", "p1.example", "One"));
    fx.base.write("batch/2.vrx", importFile("P2", "http://", "p2.example", "Two"));
    fx.base.write("batch/3.vrx", importFile("P3", "http://", "p3.example", "Three"));
    // A store that takes one more profile before the disk is full.
    QByteArray filler = "[Filler]\r\n";
    // 30 lines of 102 bytes ("; " + 98 × 'x' + CRLF) after the 10-byte header make a 3070-byte
    // store.
    for (int i = 0; i < 30; ++i)
        filler += "; " + QByteArray(98, 'x') + "\r\n";
    fx.base.write("sites/vrxprofiles.vrx", filler);
    Tautobatch *w = fx.openImport();
    selectAll(w);
    {
        // 3070 + 700 = 3770 bytes may be written; the limit is lifted again when the block ends,
        // before the store is read back.
        FileSizeLimit limit(filler.size() + 700);
        w->Button1->click(); // Submit Selected: no run may start
    }
    ASSERT_EQ(fx.answers.boxes.size(), 1);
    // The single box names the store file; neither the connection prompt nor the completion notice
    // follows.
    EXPECT_TRUE(fx.answers.boxes[0].text.contains(QStringLiteral("vrxprofiles.vrx")))
        << fx.answers.boxes[0].text.toStdString();
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSections(), (QStringList{"Filler", "P1"}));
    // The second file's record was already loaded onto the page when its save failed.
    EXPECT_EQ(fx.form->title->text(), QStringLiteral("Two")); // the third was not imported
    // No site reached the submit list and no run started; the import window is still there.
    EXPECT_EQ(fx.form->ListBox4->count(), 0);
    EXPECT_FALSE(fx.form->autorunflag);
    EXPECT_TRUE(autobatch);
    EXPECT_FALSE(sitesave);
}

TEST(ImportAndAutoRun, DeleteSelectedRemovesTheSelectedFilesOnly)
{
    Fixture fx;
    for (const char *name : {"a.vrx", "b.vrx", "c.vrx"})
        fx.base.write(QStringLiteral("batch/") + QString::fromLatin1(name), "x");
    Tautobatch *w = fx.openImport();
    w->files->item(0)->setSelected(true);
    w->files->item(2)->setSelected(true);
    fx.base.remove("batch/c.vrx"); // gone meanwhile: passed over in silence
    w->Button4->click();
    EXPECT_EQ(fx.answers.texts(), QStringList{"Files Deleted"});
    EXPECT_FALSE(fx.base.exists("batch/a.vrx"));
    EXPECT_TRUE(fx.base.exists("batch/b.vrx"));
    // The list is read again after deleting, so only b.vrx remains.
    ASSERT_EQ(w->files->count(), 1);
    EXPECT_EQ(w->files->item(0)->text(), QStringLiteral("b.vrx"));
    w->Button4->click(); // nothing selected
    // With nothing selected, the Files Deleted message still shows and the file stays.
    EXPECT_EQ(fx.answers.boxes.size(), 2);
    EXPECT_TRUE(fx.base.exists("batch/b.vrx"));
}

namespace {

const QString kMakeSure = QStringLiteral("Make sure you have an internet connection established and then hit OK");
const QString kComplete = QStringLiteral("Submission Complete.");
// Names of the ten data files written below; each one's index i gives it the route /ei and the
// home address homei.example.
const QStringList kMajorEngines{"AOL NetFind", "Excite",     "HotBot",     "Infoseek",   "Lycos",
                                "Magellan",    "Vexlor Search", "Webcrawler", "Alta Vista", "Yahoo"};

// The ten major engines' data files, each posting to the peer's /eN.
void majorEngineFiles(const TestBase &base, int port, const QString &heldEngine = QString())
{
    for (int i = 0; i < kMajorEngines.size(); ++i) {
        // The held engine posts to /held instead of its /ei path, so one test can give that route
        // its own behaviour.
        const QString path = kMajorEngines[i] == heldEngine ? QStringLiteral("/held") : QStringLiteral("/e%1").arg(i);
        const QString text = QStringLiteral("[SITE]\r\nACTION=http://127.0.0.1:%1%2\r\nMETHOD=POST\r\n"
                                            "URL=http://home%3.example/\r\n\r\n[Fields]\r\nURL=u\r\nTITLE=t\r\n\r\n"
                                            "[ExtraFields]\r\nextrafields=0\r\n")
                                 .arg(port)
                                 .arg(path)
                                 .arg(i);
        // Each file is named after its engine under data.
        base.write("data/" + kMajorEngines[i].toUtf8() + ".vrx", text.toUtf8());
    }
}

// One route per engine path /e0 to /e9, with route()'s defaults: an empty body and 200 OK.
QJsonArray okRoutes()
{
    QJsonArray routes;
    for (int i = 0; i < kMajorEngines.size(); ++i)
        routes.append(route(QStringLiteral("/e%1").arg(i)));
    return routes;
}

// The form fields of a recorded request body.
QString field(const RecordedRequest &r, const QString &name)
{
    // Form bodies encode spaces as '+', which QUrlQuery leaves as it is, so they are replaced
    // first; the body is read as Latin-1, one character per byte.
    return QUrlQuery(QString::fromLatin1(r.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
        .queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

TEST(SiteHooks, TheIndexNamesTheProfileAndTheStampFollowsTheReports)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    for (QCheckBox *box : {f->htmlcheck, f->textcheck, f->emailcheck})
        box->setChecked(false);
    f->title->setText(QStringLiteral("On the page"));

    // No profile index at all: nothing is loaded, nothing stamped.
    f->siteProfileHook(QStringLiteral("http://alpha.example/"));
    // With no store, the stamp has nothing to write to, and no store file is created.
    f->afterSiteHook();
    EXPECT_EQ(f->title->text(), QStringLiteral("On the page"));
    EXPECT_FALSE(fx.base.exists("sites/vrxprofiles.vrx"));

    fx.base.write("sites/vrxprofiles.vrx",
                  "[Alpha]\r\nFORWARD=http://\r\nURL=alpha.example/\r\nTITLE=Alpha Site\r\n");
    fx.base.write("sites/vrxurlsrev.vrx",
                  "[http://alpha.example/]\r\nprofile=Alpha\r\n[http://lost.example/]\r\nprofile=Lost\r\n");
    // Another letter case finds the profile; the stamp is written although
    // no report is ticked and nothing was posted.
    f->siteProfileHook(QStringLiteral("HTTP://ALPHA.EXAMPLE/"));
    EXPECT_EQ(f->title->text(), QStringLiteral("Alpha Site"));
    // The page's URL is FORWARD joined to URL as stored, not the upper-case address the hook was
    // given.
    EXPECT_EQ(f->url->text(), QStringLiteral("http://alpha.example/"));
    // A profile with no LASTRUN shows Unknown.
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: Unknown"));
    f->afterSiteHook();
    // The stamp is the fixed prefix followed by today's date text.
    const QString stamp = QStringLiteral("Last Submission: ") + todayText();
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxprofiles.vrx")).ReadString("Alpha", "LASTRUN", "?"), stamp);
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: Unknown")); // the stamp does not show

    // An address without an index entry: the page stays, no stamp.
    const QByteArray before = fx.base.read("sites/vrxprofiles.vrx");
    f->siteProfileHook(QStringLiteral("http://typed.example/"));
    f->afterSiteHook();
    EXPECT_EQ(f->title->text(), QStringLiteral("Alpha Site"));
    EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), before);

    // A profile the index names but the store lacks: the defaults, and the
    // stamp makes a section of LASTRUN alone.
    f->siteProfileHook(QStringLiteral("http://lost.example/"));
    EXPECT_EQ(f->title->text(), QStringLiteral("None Entered"));
    f->afterSiteHook();
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSection("Lost"), QStringList{"LASTRUN"});

    // A store that cannot be written is an error (it ends the run), and the
    // store stays as it was.
    const QByteArray older = "[Lost]\r\nLASTRUN=Last Submission: 1/1/2000\r\n" + QByteArray(200, ';') + "\r\n";
    fx.base.write("sites/vrxprofiles.vrx", older);
    {
        // The old store is 245 bytes (8 + 35 + 200 + 2), and its LASTRUN line alone passes 64
        // bytes, so no rewrite can fit under this limit.
        FileSizeLimit limit(64);
        EXPECT_THROW(f->afterSiteHook(), EInOutError);
    }
    EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), older);
    // No message box: the error reaches the caller as an exception.
    EXPECT_TRUE(fx.answers.boxes.isEmpty());
}

TEST(ImportAndAutoRun, ThreeImportedSitesSubmittedReportedMailedAndStamped)
{
    Fixture fx;
    const QString routes = fx.base.path("routes.json");
    writeRoutes(routes, okRoutes());
    TestPeer http(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), routes});
    TestPeer smtp(QStringLiteral("smtpserver.py"));
    ASSERT_NE(http.port(), 0);
    ASSERT_NE(smtp.port(), 0);
    majorEngineFiles(fx.base, http.port());
    // Engines with built-in request overrides post to their own hosts: the
    // peer too (it answers them 404, so they count as failed).
    fx.form.reset();
    // OverrideHost1 to OverrideHost18 under the subkey hosts point every override at the peer; the
    // window is rebuilt after, so it reads them when it is created.
    for (int i = 1; i <= 18; ++i)
        fx.base.setSetting(QStringLiteral("OverrideHost%1").arg(i), QStringLiteral("127.0.0.1:%1").arg(http.port()),
                           QStringLiteral("hosts"));
    fx.form = openForm();
    TForm1 *f = fx.form.get();
    f->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(smtp.port()));
    f->fromaddr->setText(QStringLiteral("me@vexlor.example"));
    f->emailfrom->setText(QStringLiteral("Vexlor"));
    f->emailsubj->setText(QStringLiteral("Vexlor Report"));
    for (QCheckBox *box : {f->htmlcheck, f->textcheck, f->emailcheck})
        box->setChecked(true);

    struct Site { const char *file, *profile, *page, *title, *mail; } sites[] = {
        {"a.vrx", "Alpha", "alpha.example/", "Alpha Site", "alpha@example.com"},
        {"b.vrx", "Beta", "beta.example/", "Beta Site", "beta@example.com"},
        {"c.vrx", "Gamma", "gamma.example/", "Gamma Site", "gamma@example.com"},
    };
    // Each file adds an EMAIL and a KEY1 of the form "<profile> key"; the last one is checked on
    // the page at the end.
    for (const Site &s : sites)
        fx.base.write(QStringLiteral("batch/") + QString::fromLatin1(s.file),
                      importFile(s.profile, "http://", s.page, s.title,
                                 QByteArray("EMAIL=") + s.mail + "\r\nKEY1=" + s.profile + " key\r\n"));

    QPointer<Tautobatch> w = fx.openImport();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->files->count(), 3);
    selectAll(w);
    w->Button1->click(); // the whole run takes place inside
    // The window closes once the run has ended.
    QTRY_VERIFY(w.isNull());
    EXPECT_FALSE(autobatch);

    // Exactly two boxes: the connection prompt before the run and the completion notice after it;
    // the override engines' 404 failures show none.
    EXPECT_EQ(fx.answers.texts(), (QStringList{kMakeSure, kComplete}));
    EXPECT_FALSE(f->autorunflag);
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet3);
    // The submit list holds the three addresses, each FORWARD joined to URL.
    EXPECT_EQ(listEntries(f->ListBox4),
              (QStringList{"http://alpha.example/", "http://beta.example/", "http://gamma.example/"}));
    EXPECT_EQ(listEntries(f->ListBox2).size(), 10); // the major engines
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    // 3 sites × 10 engines = 30 requests in run order: site i's requests are at positions i*10 to
    // i*10+9.
    const QList<RecordedRequest> requests = recordedRequests(http, 30);
    ASSERT_EQ(requests.size(), 30);
    // The peer may record mail after the run has returned, so the count is waited for.
    QTRY_COMPARE(receivedMessages(smtp).size(), 3);
    const QList<QJsonObject> mails = receivedMessages(smtp);
    for (int i = 0; i < 3; ++i) {
        const Site &s = sites[i];
        const QString title = QString::fromLatin1(s.title);
        const QString address = QStringLiteral("http://") + QString::fromLatin1(s.page);
        // Its own record went to every engine, in run order (the engines of
        // the data files get the fields u and t).
        const QString host = QString::fromLatin1(s.page).section(QLatin1Char('.'), 0, 0);
        // host is the page's first label, for example alpha from alpha.example/; it shows in an
        // override engine's target or in a data-file engine's body.
        for (int e = 0; e < 10; ++e) {
            const RecordedRequest &r = requests[i * 10 + e];
            EXPECT_TRUE(r.target().contains(host) || QString::fromLatin1(r.body).contains(host)) << i << " " << e;
            // Only the data-file engines post to /ei and carry the u and t fields.
            if (r.target().startsWith(QStringLiteral("/e"))) {
                EXPECT_EQ(field(r, QStringLiteral("t")), title) << i << " " << e;
                EXPECT_EQ(field(r, QStringLiteral("u")), address) << i << " " << e;
            }
        }
        // Its own reports, named after its title.
        const QString text = QString::fromUtf8(fx.base.read(QStringLiteral("reports/") + title + QStringLiteral(".txt")));
        // Both reports are read by the site's title, for example reports/Alpha Site.htm.
        const QString html = QString::fromUtf8(fx.base.read(QStringLiteral("reports/") + title + QStringLiteral(".htm")));
        EXPECT_TRUE(text.contains(address)) << title.toStdString();
        EXPECT_TRUE(html.contains(title)) << title.toStdString();
        // Each text report names its own site only: no other site's page appears in it.
        for (const Site &other : sites) {
            if (&other != &s) {
                EXPECT_FALSE(text.contains(QString::fromLatin1(other.page))) << title.toStdString();
            }
        }
        // Its own mail, to its own contact address.
        EXPECT_EQ(mails[i].value(QStringLiteral("to")).toArray().toVariantList(),
                  QVariantList{QString::fromLatin1(s.mail)});
        // The message text carries the site's own address.
        EXPECT_TRUE(mails[i].value(QStringLiteral("data")).toString().contains(address));
        // Its profile stamped today.
        EXPECT_EQ(store.ReadString(QString::fromLatin1(s.profile), "LASTRUN", "?"),
                  QStringLiteral("Last Submission: ") + todayText());
    }
    // The page ends with the last site's profile.
    EXPECT_EQ(f->title->text(), QStringLiteral("Gamma Site"));
    // KEY1 shows the last imported file's value.
    EXPECT_EQ(f->key1->text(), QStringLiteral("Gamma key"));
}

TEST(ImportAndAutoRun, DuringARunSubmitSelectedOnlySavesAndLoadListIsRefused)
{
    Fixture fx;
    TForm1 *f = fx.form.get();
    const QString routes = fx.base.path("routes.json");
    QJsonArray table = okRoutes();
    QJsonObject held = route(QStringLiteral("/held"));
    // The route gets "hold" set, and the engine at index 0 is pointed at it below.
    held.insert(QStringLiteral("hold"), true);
    table.append(held);
    writeRoutes(routes, table);
    TestPeer http(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), routes});
    ASSERT_NE(http.port(), 0);
    majorEngineFiles(fx.base, http.port(), QStringLiteral("AOL NetFind"));
    for (QCheckBox *box : {f->htmlcheck, f->textcheck, f->emailcheck})
        box->setChecked(false);
    fx.base.write("batch/new.vrx", importFile("New", "http://", "new.example/", "New Site"));
    // A saved batch list with another address, so that a load during the run would change the
    // submit list if it were allowed.
    fx.base.write("sites/vrxbatch.vrx", "Saved\r\n");
    fx.base.write("sites/Saved.vrb", "http://other.example/\r\n");
    f->BitBtn5->click();
    addSorted(f->ListBox4, QStringLiteral("http://running.example/"));
    f->url->setText(QStringLiteral("http://running.example/"));
    f->title->setText(QStringLiteral("Running Site"));
    QPointer<Tautobatch> w = fx.openImport();
    ASSERT_TRUE(w);
    selectAll(w);

    bool tried = false;
    int pageDuring = -1;
    QTimer user;
    // The timer acts as the user only once the run is under way, the HTTP client is busy and at
    // least one request has been recorded, so both clicks fall inside the run. With count 0,
    // recordedRequests returns at once, and tried makes the timer act once.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (tried || !f->runUnderWay() || !f->HTTP1->busy() || recordedRequests(http, 0).isEmpty())
            return;
        tried = true;
        f->PageControl1->setCurrentIndex(0);
        pageDuring = f->PageControl1->currentIndex();
        const SiteRecord pageBefore = f->siteRecord();
        ASSERT_EQ(pageBefore[SiteField::Title], QStringLiteral("Running Site"));
        w->Button1->click();
        // The run goes on with the site it was submitting.
        EXPECT_EQ(f->siteRecord(), pageBefore);
        EXPECT_EQ(f->url->text(), QStringLiteral("http://running.example/"));
        // The list-loading press must be refused with the batch-list message and leave the submit
        // list and the page as they were.
        f->BitBtn9->click();
        EXPECT_EQ(listEntries(f->ListBox4), QStringList{"http://running.example/"});
        EXPECT_EQ(f->PageControl1->currentIndex(), pageDuring);
        EXPECT_FALSE(f->autorunflag);
        EXPECT_TRUE(w);
        f->BitBtn2->click(); // Cancel
    });
    user.start(5);
    // The run happens inside this click, and the user timer fires while it lasts; it returns once
    // Cancel has ended the run.
    f->BitBtn1->click();
    user.stop();
    ASSERT_TRUE(tried);
    // Boxes 1 and 2 are the answers to the timer's two clicks, in that order; the others are not
    // checked.
    ASSERT_GE(fx.answers.boxes.size(), 3);
    EXPECT_EQ(fx.answers.boxes[1].text,
              QStringLiteral("A submission run is under way: the selected sites have been saved as profiles but not "
                             "submitted. Submit them when the run has ended."));
    EXPECT_EQ(fx.answers.boxes[2].text,
              QStringLiteral("A batch list cannot be loaded while a submission run is under way."));
    // The profile was saved all the same; the window stays for a later try.
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxprofiles.vrx")).ReadString("New", "TITLE", "?"),
              QStringLiteral("New Site"));
    EXPECT_EQ(listEntries(f->ListBox4), QStringList{"http://running.example/"});
    EXPECT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(f->autorunflag);
}

TEST(ImportAndAutoRun, NothingSelectedStillSubmitsWhatTheListHeldToAllEngines)
{
    Fixture fx;
    const QString routes = fx.base.path("routes.json");
    writeRoutes(routes, okRoutes());
    TestPeer http(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), routes});
    ASSERT_NE(http.port(), 0);
    majorEngineFiles(fx.base, http.port());
    // Only two engines in the all-engines index, so choosing all engines yields just these two.
    fx.base.write("data/sites.vrx", "Excite\r\nYahoo\r\n");
    // The window is built again so that it reads the changed index.
    fx.form = openForm();
    TForm1 *f = fx.form.get();
    for (QCheckBox *box : {f->htmlcheck, f->textcheck, f->emailcheck})
        box->setChecked(false);
    fx.base.write("batch/unselected.vrx", importFile("Unselected", "http://", "unselected.example/", "U"));
    addSorted(f->ListBox4, QStringLiteral("http://before.example/"));
    f->url->setText(QStringLiteral("http://before.example/"));
    f->title->setText(QStringLiteral("Before"));

    QPointer<Tautobatch> w = fx.openImport();
    ASSERT_TRUE(w);
    // All engines are chosen and no file is selected.
    w->allengines->setChecked(true);
    w->Button1->click();
    QTRY_VERIFY(w.isNull());

    EXPECT_EQ(fx.answers.texts(), (QStringList{kMakeSure, kComplete}));
    EXPECT_EQ(listEntries(f->ListBox2), (QStringList{"Excite", "Yahoo"}));
    // The submit list keeps only what it held: unselected.vrx was not added.
    EXPECT_EQ(listEntries(f->ListBox4), QStringList{"http://before.example/"});
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet3);
    EXPECT_FALSE(f->autorunflag);
    // One site × 2 engines = 2 requests, each carrying the page's title.
    const QList<RecordedRequest> requests = recordedRequests(http, 2);
    ASSERT_EQ(requests.size(), 2);
    for (const RecordedRequest &r : requests)
        EXPECT_EQ(field(r, QStringLiteral("t")), QStringLiteral("Before"));
    // Nothing was imported, so no profile store was made.
    EXPECT_FALSE(fx.base.exists("sites/vrxprofiles.vrx"));
}
