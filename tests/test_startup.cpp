// Start-up and closing of the main window, and the site record kept between runs.
#include "frame/splash.h"
#include "frame/startup.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/marscaption.h"
#include "tests/support/basefolder.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"
#include "tests/support/waits.h"
#include "tests/support/qtry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {



// Calls the form's own close handler directly, so no shown window or event loop is needed; its
// result is asserted true everywhere the files are expected to have been written.
bool closeForm(TForm1 *form)
{
    return form->FormClose();
}

// Temporary files left in a folder.
QStringList leftovers(const QString &folder)
{
    // Matches dot-files ending in .tmp; QDir::Hidden is needed because such names count as hidden
    // and would otherwise be filtered out. The full-disk test uses this to check that a failed
    // write leaves no temporary file behind.
    return QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

// The URL query and TITLE hold an '=' after the key's own, and desc ends in a blank. EMAIL to FAX
// are in capitals, and only KEY1 and KEY18 of the keywords are given. LastSiteRoundTrip shows how
// each of these comes back after a close.
const char *kFullSite =
    "[LastSaved]\r\n"
    "FORWARD=https://\r\n"
    "URL=www.example.com/a?b=c\r\n"
    "TITLE=a=b\r\n"
    "desc=Fast cheap \r\n"
    "CATEGORY=Personal\r\n"
    "KEY1=one\r\n"
    "KEY18=eighteen\r\n"
    "NAME=Ann\r\n"
    "COMPANY=Acme\r\n"
    "CITY=Town\r\n"
    "COUNTRY=Land\r\n"
    "EMAIL=ann@example.com\r\n"
    "ADDRESS=1 Road\r\n"
    "STATE=ST\r\n"
    "ZIP=12345\r\n"
    "PHONE=555\r\n"
    "FAX=556\r\n";

} // namespace

// A fresh folder with no last site file: the window must open without any message box.
TEST(Startup, OpensOnSiteDataWithTabsInOrder)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // On failure, the texts of any boxes shown are printed, joined by '|'.
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vexlor(tm) 2.03"));
    EXPECT_EQ(form->PageControl1->width(), 601);
    EXPECT_EQ(form->Bevel2->height() + form->PageControl1->height(), 410);
    EXPECT_EQ(form->MainMenu1->actions().size(), 2);
    QStringList tabs;
    for (int i = 0; i < form->PageControl1->count(); ++i)
        tabs << form->PageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Site Data", "Engines", "Submit", "Page Builder", "Search", "Ranking", "Options"}));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_EQ(form->basedir, base.path("") + "/");
    // Sorted engine list, first search engine picked, run light off.
    EXPECT_EQ(listEntries(form->ListBox1), (QStringList{"alta vista", "Excite", "Yahoo"}));
    EXPECT_TRUE(form->isradio->isChecked());
    EXPECT_FALSE(form->Led->isActive());
    // No last site: every field empty, scheme shown as http://, empty category text.
    EXPECT_EQ(form->url1->currentText(), QStringLiteral("http://"));
    EXPECT_EQ(form->category->currentText(), QString());
    EXPECT_EQ(form->title->text(), QString());
    EXPECT_EQ(form->desc->toPlainText(), QString());
}

// Each case uses a fresh folder with one data file removed. It also writes every file that a full
// start would read or warn about, including an old version that would give a notice. Exactly one
// box then proves that creation stopped at the missing file.
TEST(Startup, MissingDataFilesEndCreationWithOneMessage)
{
    struct Case {
        const char *missing;
        const char *message;
    } cases[] = {
        {"data/categories.vrx", "Category Data Missing - Please Re-Install Vexlor"},
        {"data/sites.vrx", "Search Engine Index Missing - Please Re-Install or update datafiles."},
    };
    for (const auto &c : cases) {
        TestBase base;
        base.remove(c.missing);
        base.write("data/vrversion.vrx", "[VERSION]\r\nversion=1.9\r\n"); // would give a notice
        base.write("data/custeng.vrx", "Custom\r\n");
        base.write("sites/last.vrx", kFullSite);
        base.write("sites/custmsg.vrx", "keep me");
        DialogAnswerer answers;
        auto form = openForm();
        // The version notice is absent, so the version file was never reached.
        ASSERT_EQ(answers.boxes.size(), 1) << c.missing;
        EXPECT_EQ(answers.boxes[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
        // The engine list stays empty because the index was not loaded.
        EXPECT_EQ(form->ListBox1->count(), 0);
        EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
        EXPECT_EQ(form->url1->currentText(), QStringLiteral("http://"));
        // Here the category text has a trailing blank; after clearing the fields it has none (see
        // ClearAllFieldsThenCloseAndStart).
        EXPECT_EQ(form->category->currentText(), QStringLiteral("SELECT A CATEGORY "));
        EXPECT_EQ(form->title->text(), QString());
        // Closing writes the settings but leaves the files whose reading did not run.
        ASSERT_TRUE(closeForm(form.get()));
        // The site and message files stay byte for byte as written, since nothing read from them
        // can be written back. The settings are still stored, as the OstraName check shows.
        EXPECT_EQ(base.read("sites/last.vrx"), QByteArray(kFullSite));
        EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray("keep me"));
        EXPECT_TRUE(base.hasSetting("OstraName"));
        EXPECT_EQ(base.read("data/vrversion.vrx"), QByteArray("[VERSION]\r\nversion=1.9\r\n"));
    }
}

// Reading the last site file fails, one box is shown, and the window is still created and can be
// closed.
TEST(Startup, UnreadableFileShowsErrorAndStillOpens)
{
    TestBase base;
    // A folder where the last site file should be: it exists but cannot be read.
    QDir(base.path("sites")).mkpath("last.vrx");
    base.write("data/custeng.vrx", "Custom\r\n");
    DialogAnswerer answers;
    auto form = openForm();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    // The form reports that the last site was not read, and closing then returns true.
    EXPECT_FALSE(form->lastSiteRead());
    EXPECT_EQ(listEntries(form->ListBox1).size(), 3); // custom engines not read
    EXPECT_TRUE(closeForm(form.get()));
}

// A FIFO in place of each file must be reported like any unreadable file. Opening a FIFO for
// reading blocks until a writer appears, so the check must happen before any open.
TEST(Startup, DataFileThatIsAPipeIsAnUnreadableFile)
{
    struct Case {
        const char *file;
        // 0 where the categories or engine index failed and creation stopped; 3 where only a later
        // file failed and the built-in list was loaded.
        int engines; // entries of the engine list once the window is open
    } cases[] = {
        {"data/categories.vrx", 0},
        {"data/sites.vrx", 0},
        {"sites/last.vrx", 3},
        {"data/vrversion.vrx", 3},
        {"sites/custmsg.vrx", 3},
    };
    for (const auto &c : cases) {
        TestBase base;
        base.remove(c.file);
        // Permission 0600 lets the owner read and write, so the error comes from the file type,
        // not from access.
        ASSERT_EQ(::mkfifo(QFile::encodeName(base.path(c.file)).constData(), 0600), 0);
        DialogAnswerer answers;
        auto form = openForm(); // must not wait for a writer
        ASSERT_EQ(answers.boxes.size(), 1) << c.file;
        EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
        // The message names the full path of the file.
        EXPECT_EQ(answers.boxes[0].text,
                  QStringLiteral("Cannot read file \"%1\": it is not a regular file.").arg(base.path(c.file)));
        EXPECT_EQ(form->ListBox1->count(), c.engines) << c.file;
        // Nothing that was not read is written back, and the pipe stays.
        EXPECT_TRUE(closeForm(form.get())) << c.file;
        // isFile false means the FIFO is still there and was not replaced by a regular file on
        // close.
        EXPECT_FALSE(QFileInfo(base.path(c.file)).isFile()) << c.file;
    }
}

// startProgram shows the splash, so at least 1750 ms must pass. Afterwards the global splashfrm is
// cleared and no box has been shown.
TEST(Startup, SplashStaysUntilItsTimerHasFired)
{
    TestBase base;
    DialogAnswerer answers;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<TForm1> form(startProgram());
    EXPECT_GE(clock.elapsed(), 1750);
    EXPECT_EQ(splashfrm, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(answers.boxes.isEmpty());
}

// With categories.vrx gone, creation stops at a message box. The splash has to be destroyed at
// once afterwards, without waiting for its timer a second time.
TEST(Startup, SlowCreationDestroysSplashAtOnce)
{
    TestBase base;
    base.remove("data/categories.vrx");
    // The user leaves the message about the missing file open until the
    // splash timer has fired. The timer is stopped after that first tick, so
    // that a second wait for it would never end (the guard below ends it).
    std::unique_ptr<DialogAnswerer> answers;
    // Counts the splash timer's timeouts that the test observed.
    int ticks = 0;
    // A zero-delay single shot runs on the first event processing inside startProgram, while the
    // splash still exists.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(splashfrm, nullptr);
        QTimer *timer = splashfrm->splashtimer;
        // The timer is captured by value, so the slot still has it when run later from the
        // timeout.
        auto fired = [&, timer] {
            ++ticks;
            timer->stop();
            // An answerer is made only if the guard has not already made one, so boxes it has
            // recorded are kept.
            if (!answers)
                answers = std::make_unique<DialogAnswerer>();
        };
        // If splashactive is already false, the timer fired before this lambda ran; calling fired
        // directly counts that tick.
        if (splashfrm->splashactive)
            QObject::connect(timer, &QTimer::timeout, fired);
        else
            fired(); // it had fired before the program's events ran
    });
    // The guard fires after kHangMs only if startProgram has not returned. It then answers the box
    // and clears splashactive so that a wait on it ends, and sets hung to fail the test.
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        if (!answers)
            answers = std::make_unique<DialogAnswerer>();
        if (splashfrm)
            splashfrm->splashactive = false;
    });
    guard.start(kHangMs);
    std::unique_ptr<TForm1> form(startProgram());
    // Stopping the guard here keeps it from firing during the checks below.
    guard.stop();
    EXPECT_FALSE(hung) << "waited for the splash timer again after the window was created";
    // The timer was stopped in its first timeout, so a second tick would mean it was restarted.
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(splashfrm, nullptr);
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->boxes.size(), 1);
}

TEST(SiteRecord, LastSiteRoundTrip)
{
    TestBase base;
    base.write("sites/last.vrx", kFullSite);
    {
        DialogAnswerer answers;
        auto form = openForm();
        // The scheme box takes FORWARD, and the full address is that scheme followed by URL.
        EXPECT_EQ(form->url1->currentText(), QStringLiteral("https://"));
        EXPECT_EQ(form->url->text(), QStringLiteral("https://www.example.com/a?b=c"));
        EXPECT_EQ(form->title->text(), QStringLiteral("a=b"));
        // The trailing blank of the stored desc is dropped on reading.
        EXPECT_EQ(form->desc->toPlainText(), QStringLiteral("Fast cheap"));
        EXPECT_EQ(form->category->currentText(), QStringLiteral("Personal"));
        EXPECT_EQ(form->key18->text(), QStringLiteral("eighteen"));
        EXPECT_EQ(form->email->text(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(form->fax->text(), QStringLiteral("556"));
        ASSERT_TRUE(closeForm(form.get()));
    }
    // EMAIL to FAX are rewritten in lower case, and the other keys keep the case given. KEY2 to
    // KEY17, which the file lacked, are added empty after fax in number order. The '=' inside
    // values survives unchanged.
    QByteArray expected =
        "[LastSaved]\r\n"
        "FORWARD=https://\r\n"
        "URL=www.example.com/a?b=c\r\n"
        "TITLE=a=b\r\n"
        "desc=Fast cheap \r\n"
        "CATEGORY=Personal\r\n"
        "KEY1=one\r\n"
        "KEY18=eighteen\r\n"
        "NAME=Ann\r\n"
        "COMPANY=Acme\r\n"
        "CITY=Town\r\n"
        "COUNTRY=Land\r\n"
        "email=ann@example.com\r\n"
        "address=1 Road\r\n"
        "state=ST\r\n"
        "zip=12345\r\n"
        "phone=555\r\n"
        "fax=556\r\n"
        "KEY2=\r\nKEY3=\r\nKEY4=\r\nKEY5=\r\nKEY6=\r\nKEY7=\r\nKEY8=\r\nKEY9=\r\nKEY10=\r\n"
        "KEY11=\r\nKEY12=\r\nKEY13=\r\nKEY14=\r\nKEY15=\r\nKEY16=\r\nKEY17=\r\n";
    EXPECT_EQ(base.read("sites/last.vrx"), expected);
    // A second start and close changes nothing: the description keeps one trailing blank.
    {
        DialogAnswerer answers;
        auto form = openForm();
        ASSERT_TRUE(closeForm(form.get()));
    }
    EXPECT_EQ(base.read("sites/last.vrx"), expected);
}

// No last site file exists, so this close writes the record from scratch, with values cut to their
// stored lengths.
TEST(SiteRecord, FirstWriteLayoutAndCuts)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // 300 characters in the title are stored as 249 (see lines[3]).
    form->title->setText(QString(300, 't'));
    // Exactly 256 characters fit, so the last character 'x' is kept.
    form->desc->setPlainText(QString(255, 'd') + QStringLiteral("x"));
    EXPECT_EQ(form->desc->toPlainText().size(), 256);
    form->desc->setPlainText(QString(300, 'd')); // the box holds at most 256 characters
    EXPECT_EQ(form->desc->toPlainText().size(), 256);
    ASSERT_TRUE(closeForm(form.get()));
    const QStringList lines = QString::fromUtf8(base.read("sites/last.vrx")).split(QStringLiteral("\r\n"));
    // 36 pieces come from the section line, 33 keys, a trailing empty line, and the empty piece
    // after the final CR LF.
    ASSERT_EQ(lines.size(), 36); // section, 33 keys, empty line, and the end after the last CR LF
    EXPECT_EQ(lines[0], QStringLiteral("[LastSaved]"));
    EXPECT_EQ(lines[1], QStringLiteral("FORWARD=http://"));
    EXPECT_EQ(lines[3], QStringLiteral("TITLE=") + QString(249, 't'));
    // Worked through: 300 characters become 256 in the box, and 250 in the file.
    EXPECT_EQ(lines[4], QStringLiteral("desc=") + QString(250, 'd'));
    // fax is the last key, so nothing follows it but the empty line.
    EXPECT_EQ(lines[33], QStringLiteral("fax="));
    EXPECT_EQ(lines[34], QString());
}

// Each line of the box is stored followed by one blank, and a final newline adds no empty line. So
// "a\n\nb" has lines a, empty and b, giving "a " + " " + "b " = "a  b ". "\n" is one empty line
// and gives " ", and an empty box stays empty.
TEST(SiteRecord, DescriptionRule)
{
    TestBase base;
    DialogAnswerer answers;
    struct Case { const char *box; const char *stored; } cases[] = {
        {"", ""}, {"Fast\ncheap", "Fast cheap "}, {"\n", " "}, {"abc\n", "abc "}, {"a\n\nb", "a  b "},
    };
    for (const auto &c : cases) {
        auto form = openForm();
        form->desc->setPlainText(QString::fromLatin1(c.box));
        ASSERT_TRUE(closeForm(form.get()));
        // The default "?" makes a missing key show up as "?", not as an empty string.
        const TBigIniFile ini(base.path("sites/last.vrx"));
        EXPECT_EQ(ini.ReadString("LastSaved", "desc", "?"), QString::fromLatin1(c.stored)) << c.box;
        // Read back and written again unchanged.
        auto again = openForm();
        ASSERT_TRUE(closeForm(again.get()));
        EXPECT_EQ(TBigIniFile(base.path("sites/last.vrx")).ReadString("LastSaved", "desc", "?"),
                  QString::fromLatin1(c.stored)) << c.box;
    }
}

// Only the final plain blank is dropped on reading; no-break spaces, the tab and inner blanks
// survive both ways.
TEST(SiteRecord, DescriptionKeepsEveryCharacter)
{
    TestBase base;
    // No-break spaces, a tab and inner blanks, as stored.
    const QByteArray line = "desc=Fast\xC2\xA0" "and\tcheap  \xC2\xA0 \r\n";
    base.write("sites/last.vrx", "[LastSaved]\r\n" + line);
    DialogAnswerer answers;
    // The second run reads the file written by the first, so any drift would show.
    for (int run = 0; run < 2; ++run) {
        auto form = openForm();
        EXPECT_EQ(exactPlainText(form->desc), QStringLiteral("Fast\u00A0and\tcheap  \u00A0"));
        ASSERT_TRUE(closeForm(form.get()));
        // Prefixing CR LF checks the desc value as a whole line, not as part of another.
        EXPECT_TRUE(base.read("sites/last.vrx").contains("\r\n" + line)) << run;
    }
}

TEST(SiteRecord, ClearAllFieldsThenCloseAndStart)
{
    TestBase base;
    base.write("sites/last.vrx", kFullSite);
    DialogAnswerer answers;
    {
        auto form = openForm();
        // The last-run text is not one of the fields cleared, so it must survive.
        form->lastruntext->setText(QStringLiteral("Last Submission: 1/1/2026"));
        form->cleardbbClick();
        EXPECT_EQ(form->url1->currentText(), QString());
        EXPECT_EQ(form->url->text(), QString());
        // After clearing, the category text has no trailing blank, and this value is stored and
        // read back as is.
        EXPECT_EQ(form->category->currentText(), QStringLiteral("SELECT A CATEGORY"));
        EXPECT_EQ(form->desc->toPlainText(), QString());
        EXPECT_EQ(form->key1->text(), QString());
        EXPECT_EQ(form->fax->text(), QString());
        EXPECT_EQ(form->lastruntext->text(), QStringLiteral("Last Submission: 1/1/2026"));
        ASSERT_TRUE(closeForm(form.get()));
    }
    const TBigIniFile ini(base.path("sites/last.vrx"));
    EXPECT_TRUE(ini.ValueExists("LastSaved", "FORWARD"));
    EXPECT_EQ(ini.ReadString("LastSaved", "FORWARD", "?"), QString());
    EXPECT_EQ(ini.ReadString("LastSaved", "CATEGORY", "?"), QStringLiteral("SELECT A CATEGORY"));
    EXPECT_EQ(ini.ReadString("LastSaved", "desc", "?"), QString());
    auto form = openForm();
    EXPECT_EQ(form->url1->currentText(), QStringLiteral("http://"));
    EXPECT_EQ(form->category->currentText(), QStringLiteral("SELECT A CATEGORY"));
}

// The full address is rebuilt from the scheme and page only when the page edit loses focus, not
// when the scheme changes.
TEST(SiteRecord, FullAddressRebuilding)
{
    TestBase base;
    base.write("sites/last.vrx", "[LastSaved]\r\nFORWARD=http://\r\nURL=site.example\r\n");
    DialogAnswerer answers;
    auto form = openForm();
    EXPECT_EQ(form->url->text(), QStringLiteral("http://site.example"));
    // Changing the scheme alone leaves the address until the page edit is left.
    form->url1->setEditText(QStringLiteral("https://"));
    EXPECT_EQ(form->url->text(), QStringLiteral("http://site.example"));
    form->url2->setFocus();
    form->title->setFocus();
    QApplication::processEvents();
    form->url2Exit(); // focus changes need an active window; call the handler as the focus loss does
    EXPECT_EQ(form->url->text(), QStringLiteral("https://site.example"));
    // After clearing, the address is the page text alone.
    form->cleardbbClick();
    EXPECT_EQ(form->url->text(), QString());
    form->url2->setText(QStringLiteral(" typed "));
    form->url2Exit();
    EXPECT_EQ(form->url->text(), QStringLiteral(" typed "));
}

TEST(SiteRecord, CapitalKeysAreReadAndRewrittenInTheirWrittenCase)
{
    TestBase base;
    // The section and the DESC key are in capitals, and OTHER is a key the form does not use.
    base.write("sites/last.vrx", "[LASTSAVED]\r\nDESC=by hand \r\nemail=x@y\r\nOTHER=kept\r\n");
    DialogAnswerer answers;
    auto form = openForm();
    EXPECT_EQ(form->desc->toPlainText(), QStringLiteral("by hand"));
    EXPECT_EQ(form->email->text(), QStringLiteral("x@y"));
    ASSERT_TRUE(closeForm(form.get()));
    const QString text = QString::fromUtf8(base.read("sites/last.vrx"));
    // The section keeps its capitals, DESC is rewritten as desc in its own place, and OTHER stays
    // where it was.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[LASTSAVED]\r\ndesc=by hand \r\nemail=x@y\r\nOTHER=kept\r\n")))
        << text.toStdString();
    // The capitalised key is replaced, not kept next to a second desc line.
    EXPECT_FALSE(text.contains(QStringLiteral("DESC=")));
}

// Each way of closing uses a fresh folder and must write the same last site file. The form is
// created with new because closing by event only hides it; it is deleted at the end of each pass.
TEST(Closing, ExitMenuAndCloseBoxWriteTheSame)
{
    // File, Exit; the title bar's close box; the close key.
    QByteArray results[3];
    for (int way = 0; way < 3; ++way) {
        TestBase base;
        base.write("sites/custmsg.vrx", "Hello\r\nWorld");
        DialogAnswerer answers;
        auto *form = new TForm1();
        form->show();
        form->title->setText(QStringLiteral("Closing"));
        if (way == 0) {
            form->Exit1->trigger();
        } else if (way == 1) {
            QAbstractButton *closeBox = form->MarsCaption1->button(TitleButton::Close);
            ASSERT_NE(closeBox, nullptr);
            QTest::mouseClick(closeBox, Qt::LeftButton);
        } else {
            // Alt+F4 goes to the active window, so the test waits until the form has become it.
            QApplication::setActiveWindow(form);
            QTRY_VERIFY(form->isActiveWindow());
            QTest::keyClick(form->title, Qt::Key_F4, Qt::AltModifier);
        }
        QApplication::processEvents();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(answers.boxes.isEmpty());
        results[way] = base.read("sites/last.vrx");
        // The message file has no final CR LF, and rewriting it must not add one.
        EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray("Hello\r\nWorld"));
        delete form;
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_TRUE(results[0].contains("TITLE=Closing\r\n"));
}

// A close whose write fails shows one box and leaves the window open. Once the obstacle is gone,
// the next close succeeds.
TEST(Closing, FailedWriteKeepsTheWindowOpen)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // A folder in the way of the custom message file.
    QDir(base.path("sites")).mkpath("custmsg.vrx");
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    // The custom message is written before the last site, so the site record is never created.
    EXPECT_FALSE(base.exists("sites/last.vrx")); // later steps did not run
    QDir(base.path("sites")).rmdir("custmsg.vrx");
    EXPECT_TRUE(form->FormClose());
    EXPECT_TRUE(base.exists("sites/last.vrx"));
}

// Each case makes one file differ from what is stored, then closes while every file may hold at
// most 64 bytes.
TEST(Closing, FullDiskKeepsEveryStoredFileAndTheWindow)
{
    // Each case changes what one step writes; the disk has room for 64 bytes.
    enum Step { CustomMessage, Settings, LastSite };
    struct Case { Step step; const char *file; } cases[] = {
        {CustomMessage, "custmsg.vrx"}, {Settings, "Vexlor.ini"}, {LastSite, "last.vrx"},
    };
    for (const auto &c : cases) {
        TestBase base;
        base.write("sites/custmsg.vrx", "Hello\r\nWorld");
        base.write("sites/last.vrx", kFullSite);
        {
            DialogAnswerer answers;
            auto form = openForm();
            // A first full close brings every file to its written form, so the byte comparisons
            // below are not affected by layout changes.
            ASSERT_TRUE(closeForm(form.get())); // every file in its written form
        }
        const QByteArray message = base.read("sites/custmsg.vrx");
        const QByteArray lastSite = base.read("sites/last.vrx");
        QFile settingsFile(base.settingsFile());
        ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settings = settingsFile.readAll();
        settingsFile.close();
        // All the stored files must be larger than 64 bytes, so that rewriting any of them under
        // the limit fails.
        ASSERT_GT(settings.size(), 64);
        ASSERT_GT(lastSite.size(), 64);

        DialogAnswerer answers;
        auto form = openForm();
        switch (c.step) {
        case CustomMessage: form->custmemo->setPlainText(QString(100, 'm')); break;
        case Settings: form->ostraname->setText(QStringLiteral("Changed")); break;
        case LastSite: form->title->setText(QStringLiteral("Changed")); break;
        }
        {
            // The limit lasts only for this block and is lifted when fullDisk goes out of scope.
            const FileSizeLimit fullDisk(64);
            form->close();
            QApplication::processEvents();
        }
        EXPECT_TRUE(form->isVisible()) << c.file;
        ASSERT_EQ(answers.boxes.size(), 1) << c.file;
        EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
        EXPECT_TRUE(answers.boxes[0].text.startsWith(QStringLiteral("Cannot write file"))) << answers.boxes[0].text.toStdString();
        EXPECT_TRUE(answers.boxes[0].text.contains(QString::fromLatin1(c.file))) << answers.boxes[0].text.toStdString();
        // After the failed step, every file is still byte for byte what it was: none is left
        // partly written.
        EXPECT_EQ(base.read("sites/custmsg.vrx"), message) << c.file;
        EXPECT_EQ(base.read("sites/last.vrx"), lastSite) << c.file;
        ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(settingsFile.readAll(), settings) << c.file;
        settingsFile.close();
        // Neither the sites folder nor the settings folder may keep a temporary file from the
        // failed write.
        EXPECT_TRUE(leftovers(base.path("sites")).isEmpty());
        EXPECT_TRUE(leftovers(QFileInfo(base.settingsFile()).absolutePath()).isEmpty());

        // With room again, the next close writes everything and the window closes.
        form->close();
        QApplication::processEvents();
        EXPECT_FALSE(form->isVisible()) << c.file;
        // Still one box: the second close shows no further message.
        EXPECT_EQ(answers.boxes.size(), 1);
        switch (c.step) {
        case CustomMessage: EXPECT_EQ(base.read("sites/custmsg.vrx"), QByteArray(100, 'm')); break;
        case Settings: EXPECT_EQ(base.setting("OstraName"), QStringLiteral("Changed")); break;
        case LastSite: EXPECT_TRUE(base.read("sites/last.vrx").contains("TITLE=Changed\r\n")); break;
        }
    }
}
