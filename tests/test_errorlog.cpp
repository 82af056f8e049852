// The error log: its entries, the rule that only an existing log is written,
// the viewer windows and both "Clear Error Log" buttons.
#include "frame/errorlog.h"
#include "frame/errorlogfile.h"
#include "frame/submitUnit.h"
#include "platform/base/exceptions.h"
#include "tests/support/basefolder.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The rule line that opens every entry in the log; the viewer test also expects it as a list line
// of its own.
const QByteArray kRule = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

} // namespace

TEST(ErrorLogFile, EntriesAreWrittenOnlyToAnExistingLog)
{
    TestBase base;
    appendSkipEntry(QStringLiteral("Yahoo"));
    appendFailureEntry(QStringLiteral("151: 404 Not Found"), QStringLiteral("Excite"),
                       QStringLiteral("http://www.excite.com/"), QStringLiteral("POST"),
                       QStringLiteral("http://add.excite.com/add"));
    // No log exists yet, so both appends are dropped and the file is not created.
    EXPECT_FALSE(base.exists("error.log"));

    // Clearing is what creates the log, holding only the header line; appends after this are
    // written.
    clearErrorLog();
    EXPECT_EQ(base.read("error.log"), QByteArray("Vexlor Error Log...\r\n"));
    appendSkipEntry(QStringLiteral("Yahoo"));
    appendFailureEntry(QStringLiteral("151: 404 Not Found"), QStringLiteral("Excite"),
                       QStringLiteral("http://www.excite.com/"), QStringLiteral("POST"),
                       QStringLiteral("http://add.excite.com/add"));
    // An engine data file without a home page.
    appendFailureEntry(QStringLiteral("7: Connection refused"), QStringLiteral("Lycos"), QString(),
                       QStringLiteral("GET"), QStringLiteral("http://lycos.test/add"));
    // The Lycos entry has an empty home page but still gets its "URL     : " line, so every
    // failure entry has the same four lines after its rule.
    EXPECT_EQ(base.read("error.log"),
              "Vexlor Error Log...\r\n"
              + kRule + "\r\n"
              "User Skipped Engine: Yahoo\r\n"
              + kRule + "\r\n"
              "Error   : 151: 404 Not Found Site Name: Excite\r\n"
              "URL     : http://www.excite.com/\r\n"
              "Method  : POST\r\n"
              "Action  : http://add.excite.com/add\r\n"
              + kRule + "\r\n"
              "Error   : 7: Connection refused Site Name: Lycos\r\n"
              "URL     : \r\n"
              "Method  : GET\r\n"
              "Action  : http://lycos.test/add\r\n");
    // 13 lines = 1 header + 2 for the skip entry (rule and text) + 5 for each of the two failure
    // entries (rule and four lines).
    EXPECT_EQ(readErrorLog().size(), 13);

    // Removed from outside: entries are dropped again.
    base.remove("error.log");
    // An append never recreates a log that was removed from outside.
    appendSkipEntry(QStringLiteral("Yahoo"));
    EXPECT_FALSE(base.exists("error.log"));
}

// The log's path is taken from the current folder at each call, not fixed when it is first
// cleared.
TEST(ErrorLogFile, FollowsTheCurrentFolder)
{
    TestBase base;
    clearErrorLog();
    QTemporaryDir other;
    QDir::setCurrent(other.path());
    // The new folder has no log, although the base folder still has one.
    EXPECT_FALSE(errorLogExists());
    appendSkipEntry(QStringLiteral("Yahoo"));
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("error.log"))));
    clearErrorLog();
    EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("error.log"))));
    QDir::setCurrent(base.path(QString()));
    // The base log still holds only its header, so the append made in the other folder went
    // nowhere.
    EXPECT_EQ(base.read("error.log"), QByteArray("Vexlor Error Log...\r\n"));
}

TEST(ErrorLogFile, AFullDiskLeavesTheLogAsItWas)
{
    TestBase base;
    clearErrorLog();
    appendSkipEntry(QStringLiteral("Yahoo"));
    const QByteArray before = base.read("error.log");
    // Room for part of an entry, for none of it; not even the header fits.
    // The message gives the system's reason.
    struct Case { const char *what; rlim_t limit; std::function<void()> write; } cases[] = {
        {"entry, part fits", rlim_t(before.size()) + 10,
         [] { appendFailureEntry(QStringLiteral("151: 500 Internal Server Error"), QStringLiteral("Excite"),
                                 QStringLiteral("http://x/"), QStringLiteral("POST"), QStringLiteral("http://x/add")); }},
        {"entry, none fits", rlim_t(before.size()), [] { appendSkipEntry(QStringLiteral("Excite")); }},
        {"clear", 5, [] { clearErrorLog(); }},
    };
    for (const Case &c : cases) {
        try {
            // The limit lives only inside the try block, so it is lifted before the file is read
            // back below.
            const FileSizeLimit full(c.limit);
            c.write();
            // Reached only if the write did not throw.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot write file \"%1\": File too large. The file was left as it was.")
                                       .arg(base.path("error.log"))) << c.what;
        }
        // Whether or not an error was thrown, the file must be byte for byte what it was before.
        EXPECT_EQ(base.read("error.log"), before) << c.what;
    }
}

TEST(ErrorLogFile, AnErrorLogThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TestBase base;
    // A pipe with no reader: opening it to write would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(base.path("error.log")).constData(), 0600), 0);
    try {
        appendSkipEntry(QStringLiteral("Yahoo"));
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a regular file"))) << e.message().toStdString();
    }
}

TEST(ErrorLogViewer, ViewAndClearFromBothPlaces)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();

    // No log yet.
    form->BitBtn4->click();
    // With no log there is only a message box, and no viewer is created.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("There is no error log to view")});
    EXPECT_TRUE(logview.isNull());

    // The Options page's Clear before any viewer exists.
    form->BitBtn8->click();
    // The Options page's Clear creates a missing log, as clearErrorLog does.
    EXPECT_EQ(base.read("error.log"), QByteArray("Vexlor Error Log...\r\n"));
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Error Log Cleared"));

    appendSkipEntry(QStringLiteral("Yahoo"));
    form->BitBtn4->click();
    // logview is a QPointer to the newest viewer, so it would turn null if that window were
    // deleted.
    QPointer<Tlogview> first = logview;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Vexlor Error Log"));
    EXPECT_EQ(listEntries(first->lTrace),
              (QStringList{QStringLiteral("Vexlor Error Log..."), QString::fromLatin1(kRule),
                           QStringLiteral("User Skipped Engine: Yahoo")}));

    // A second viewer; the first keeps its lines and does not follow the file.
    appendSkipEntry(QStringLiteral("Excite"));
    form->BitBtn4->click();
    QPointer<Tlogview> second = logview;
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // 5 lines = header + two skip entries of 2 lines each; the first viewer keeps its 3.
    EXPECT_EQ(second->lTrace->count(), 5);
    EXPECT_EQ(first->lTrace->count(), 3);

    // The Options page's Clear empties only the newest viewer.
    form->BitBtn8->click();
    EXPECT_EQ(second->lTrace->count(), 0);
    EXPECT_EQ(first->lTrace->count(), 3);
    EXPECT_EQ(base.read("error.log"), QByteArray("Vexlor Error Log...\r\n"));

    // A viewer's own Clear empties its own list.
    appendSkipEntry(QStringLiteral("Lycos"));
    // Counting boxes shows that the viewer's Clear adds exactly one message.
    const int boxesBefore = int(answers.boxes.size());
    first->BitBtn8->click();
    EXPECT_EQ(first->lTrace->count(), 0);
    EXPECT_EQ(base.read("error.log"), QByteArray("Vexlor Error Log...\r\n"));
    EXPECT_EQ(answers.boxes.size(), boxesBefore + 1);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Error Log Cleared"));

    // Close, Escape and the close box only hide a viewer.
    first->BitBtn1->click();
    EXPECT_FALSE(first->isVisible());
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_FALSE(second->isVisible());
    second->show();
    second->close();
    EXPECT_FALSE(second->isVisible());
    // Runs any pending deleteLater, so pointers that are still set prove the windows were only
    // hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(logview, second);
}

TEST(ErrorLogViewer, AClearThatCannotWriteSaysNothingAndKeepsTheList)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    clearErrorLog();
    appendSkipEntry(QStringLiteral("Yahoo"));
    form->BitBtn4->click();
    ASSERT_TRUE(logview);
    const QByteArray before = base.read("error.log");
    {
        // A one-byte limit makes both Clears fail; it ends with the block, before the checks.
        FileSizeLimit full(1);
        form->BitBtn8->click();
        logview->BitBtn8->click();
    }
    // Each failed Clear shows one box with the write error and no "Error Log Cleared".
    ASSERT_EQ(answers.boxes.size(), 2);
    EXPECT_TRUE(answers.texts().at(0).startsWith(QStringLiteral("Cannot write file")))
        << answers.texts().at(0).toStdString();
    // The viewer keeps all 3 lines, since the log could not be cleared.
    EXPECT_EQ(logview->lTrace->count(), 3);
    EXPECT_EQ(base.read("error.log"), before);
}
