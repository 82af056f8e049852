// Import and AutoRun: the batch folder's file list, Save Selected, Delete
// Selected and Submit Selected.
#include "frame/submitUnit.h"
#include "platform/bigini.h"
#include "platform/guard.h"
#include "platform/textboxes.h"
#include "platform/widgets/filelistbox.h"
#include "platform/widgets/comboboxes.h"
#include "platform/widgets/marscaption.h"
#include "profiles/profiledialog.h"
#include "profiles/batchrun.h"
#include "profiles/lprofile.h"
#include "profiles/profilefiles.h"
#include "profiles/sprofile.h"
#include "tests/profiletestutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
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

struct Fixture {
    TestBase base;
    DialogAnswerer answers;
    std::unique_ptr<TForm1> form = openForm();

    // File, "Import and AutoRun".
    Tautobatch *openImport()
    {
        form->BatchRun1->trigger();
        QApplication::processEvents();
        return qobject_cast<Tautobatch *>(autobatch.data());
    }
};

void selectAll(Tautobatch *w)
{
    for (int i = 0; i < w->files->count(); ++i)
        w->files->item(i)->setSelected(true);
}

QStringList fileLines(const TestBase &base, const QString &relative)
{
    return QString::fromUtf8(base.read(relative)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

TEST(FileListBox, ListsRegularVisibleFilesSortedByName)
{
    TestBase base;
    const QString dir = base.path("batch");
    for (const char *name : {"b.ini", "A.txt", "noext", "c.INI", ".hidden"})
        base.write(QStringLiteral("batch/") + QString::fromLatin1(name), "x");
    QDir(dir).mkdir(QStringLiteral("folder.ini"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.ini").constData(), 0600), 0);
    QFile::link(dir + QStringLiteral("/gone"), dir + QStringLiteral("/dangling.ini"));
    QFile::link(dir + QStringLiteral("/b.ini"), dir + QStringLiteral("/link.ini"));
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(dir + "/sock.ini");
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
    EXPECT_EQ(shown, (QStringList{"A.txt", "b.ini", "c.INI", "link.ini", "noext"}));
    EXPECT_EQ(box.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(box.filePath(1), dir + QStringLiteral("/b.ini"));
    box.setMask(QStringLiteral("*.ini;?.TXT"));
    EXPECT_EQ(box.count(), 4);
    box.setDirectory(base.path("missing"));
    EXPECT_EQ(box.count(), 0);

    // A file that turned into a pipe since the list was read does not hold
    // the import: it reads as a file without keys.
    QElapsedTimer t;
    t.start();
    const ImportFile f = readImportFile(dir + QStringLiteral("/pipe.ini"), QStringLiteral("p@example.com"));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(f.profile, QString());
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
    EXPECT_EQ(first->property("helpTopic").toInt(), 2003);
    EXPECT_EQ(first->files->count(), 1);
    EXPECT_TRUE(first->majorengines->isChecked());
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    // The main window stays usable meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    fx.form->title->setText(QStringLiteral("typed meanwhile"));

    fx.base.write("batch/two.vrx", "x");
    QPointer<Tautobatch> second = fx.openImport();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first);
    EXPECT_EQ(second->files->count(), 2); // read when shown
    second->Button3->click();
    QTRY_VERIFY(!second);
    EXPECT_FALSE(autobatch);
    EXPECT_TRUE(fx.answers.boxes.isEmpty());

    // Every control can be named by a screen reader.
    QPointer<Tautobatch> third = fx.openImport();
    EXPECT_EQ(unnamedControls(third, third->MarsCaption1), QStringList());
}

TEST(ImportAndAutoRun, SaveSelectedSavesOnlyFilesThatNameAProfile)
{
    Fixture fx;
    fx.base.write("batch/1first.vrx", importFile("", "http://", "first.example", "First"));
    fx.base.write("batch/2second.vrx",
                  importFile("Second", "https://", "second.example", "Second site",
                             "desc=Fine things \r\nCATEGORY=Not Listed\r\nKEY2=two\r\nEMAIL=\r\n"));
    fx.base.write("batch/3third", "This is no INI file at all\r\nTITLE=outside any section\r\n");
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
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), (QStringList{"Kept", "Second"}));
    EXPECT_EQ(fileLines(fx.base, "sites/vrxurls.vrx"), (QStringList{"http://kept.example", "https://second.example"}));
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSections(), QStringList{"Second"});
    EXPECT_EQ(store.ReadString("Second", "TITLE", "?"), QStringLiteral("Second site"));
    EXPECT_EQ(store.ReadString("Second", "desc", "?"), QStringLiteral("Fine things "));
    EXPECT_EQ(store.ReadString("Second", "CATEGORY", "?"), QStringLiteral("Not Listed"));
    EXPECT_EQ(store.ReadString("Second", "KEY2", "?"), QStringLiteral("two"));
    EXPECT_EQ(store.ReadString("Second", "email", "?"), QString());
    EXPECT_EQ(store.ReadString("Second", "address", "?"), QStringLiteral("None Entered"));
    EXPECT_EQ(TBigIniFile(fx.base.path("sites/vrxurlsrev.vrx")).ReadString("https://second.example", "profile", "?"),
              QStringLiteral("Second"));
    // The page holds the last selected file's record: all defaults here.
    TForm1 *f = fx.form.get();
    EXPECT_EQ(f->url->text(), QString());
    EXPECT_EQ(f->title->text(), QStringLiteral("None Entered"));
    EXPECT_EQ(f->category->currentText(), QStringLiteral("Miscellaneous"));
    EXPECT_EQ(f->email->text(), QStringLiteral("none@example.com"));
    EXPECT_EQ(f->zip->text(), QStringLiteral("00000"));
    EXPECT_EQ(f->lastruntext->text(), QStringLiteral("Last Submission: 1/1/2020"));
    EXPECT_FALSE(sitesave);

    // Nothing selected: nothing saved, the message all the same.
    w->files->clearSelection();
    const QByteArray before = fx.base.read("sites/vrxprofiles.vrx");
    w->Button2->click();
    EXPECT_EQ(fx.answers.boxes.size(), 2);
    EXPECT_EQ(fx.base.read("sites/vrxprofiles.vrx"), before);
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
    EXPECT_EQ(store.ReadString("Same", "TITLE", "?"), QStringLiteral("From B"));
    EXPECT_EQ(store.ReadString("Same", "URL", "?"), QStringLiteral("b.example"));
    const TBigIniFile index(fx.base.path("sites/vrxurlsrev.vrx"));
    EXPECT_EQ(index.ReadString("http://a.example", "profile", "?"), QStringLiteral("Same"));
    EXPECT_EQ(index.ReadString("http://b.example", "profile", "?"), QStringLiteral("Same"));
    EXPECT_EQ(fileLines(fx.base, "sites/vrxplist.vrx"), QStringList{"Same"});
    EXPECT_EQ(fx.form->category->currentText(), QStringLiteral("Personal"));
}

TEST(ImportAndAutoRun, AnErrorWhileSavingEndsTheImportAtThatFile)
{
    Fixture fx;
    fx.base.write("batch/1.vrx", importFile("P1", "http://", "p1.example", "One"));
    fx.base.write("batch/2.vrx", importFile("P2", "http://", "p2.example", "Two"));
    fx.base.write("batch/3.vrx", importFile("P3", "http://", "p3.example", "Three"));
    // A store that takes one more profile before the disk is full.
    QByteArray filler = "[Filler]\r\n";
    for (int i = 0; i < 30; ++i)
        filler += "; " + QByteArray(98, 'x') + "\r\n";
    fx.base.write("sites/vrxprofiles.vrx", filler);
    Tautobatch *w = fx.openImport();
    selectAll(w);
    {
        FileSizeLimit limit(filler.size() + 700);
        w->Button1->click(); // Submit Selected: no run may start
    }
    ASSERT_EQ(fx.answers.boxes.size(), 1);
    EXPECT_TRUE(fx.answers.boxes[0].text.contains(QStringLiteral("vrxprofiles.vrx")))
        << fx.answers.boxes[0].text.toStdString();
    const TBigIniFile store(fx.base.path("sites/vrxprofiles.vrx"));
    EXPECT_EQ(store.ReadSections(), (QStringList{"Filler", "P1"}));
    EXPECT_EQ(fx.form->title->text(), QStringLiteral("Two")); // the third was not imported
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
    ASSERT_EQ(w->files->count(), 1);
    EXPECT_EQ(w->files->item(0)->text(), QStringLiteral("b.vrx"));
    w->Button4->click(); // nothing selected
    EXPECT_EQ(fx.answers.boxes.size(), 2);
    EXPECT_TRUE(fx.base.exists("batch/b.vrx"));
}
