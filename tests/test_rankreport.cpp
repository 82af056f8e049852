// The HTML rank report: the page against an expected file, the Yahoo note,
// cancelling, and a write that fails.
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "platform/ui/guard.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "tests/support/basefolder.h"
#include "tests/support/clockspan.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray expectedFile(const QString &name)
{
    QFile f(QStringLiteral(VEXLOR_SOURCE_DIR "/tests/expected/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void fillRankingPage(TForm1 &f)
{
    f.ostraname->setText(QStringLiteral("Ordela & Sons"));
    f.ostraurl->setText(QStringLiteral("http://www.ordela.example/?x=\"1\""));
    f.sitetorankedit->setEditText(QStringLiteral("www.mysite.com/?a=1&b=<2>"));
    f.keyphraseedit->setText(QStringLiteral("web+site"));
    f.depthedit->setEditText(QStringLiteral("abc"));
    f.iscb->setChecked(true);
    f.isdigit->setValue(26);
    f.yhcb->setChecked(true);
    f.yhdigit->setValue(0);
    f.avdigit->setValue(37); // not ticked: not in the report
    f.aolcb->setChecked(true);
    f.hbcb->setChecked(true);
    f.hbdigit->setValue(2);
    f.wccb->setChecked(true);
    f.wcdigit->setValue(500);
}

} // namespace

TEST(HtmlRankReport, WritesThePage)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillRankingPage(*form);
    const QString file = base.path(QStringLiteral("reports/ordela.htm"));
    answers.fileAnswers << file;
    // The span starts before the click, so the time printed in the page can be checked against it
    // afterwards.
    const ClockSpan during;
    form->rankhtmlbtn->click();

    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Ordela Report as HTML")});
    EXPECT_EQ(form->SaveDialog1()->defaultSuffix(), QStringLiteral("HTM"));
    EXPECT_EQ(form->SaveDialog1()->nameFilters(), QStringList{QStringLiteral("HTML files (*.HTM *.HTML *.htm *.html)")});
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Your HTML report has been saved")});

    const QByteArray written = base.read(QStringLiteral("reports/ordela.htm"));
    // The page begins with the three-byte UTF-8 byte order mark. The comparison at the end skips
    // it with mid(3).
    ASSERT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    // Lines end with CR LF, and the page ends right after the closing html tag.
    ASSERT_TRUE(written.endsWith("</html>\r\n"));
    // The time cell holds the time and nothing after it.
    const QByteArray timeCell = "<font face=\"Arial\" color=\"#FFFF80\">";
    // The search for the font tag starts at "Time:", so an earlier cell with the same tag is not
    // taken. Adding the tag's length moves from the tag's first byte to the time's first byte: a
    // tag found at 500 with 35 bytes puts the time at 535.
    const qsizetype at = written.indexOf(timeCell, written.indexOf("Time:")) + timeCell.size();
    const QString time = QString::fromUtf8(written.mid(at, written.indexOf("\r\n", at) - at));
    // The time of writing, however long the click took on a busy machine.
    EXPECT_TRUE(during.holds(time)) << time.toStdString();

    QByteArray expected = expectedFile(QStringLiteral("rankreport.htm"));
    expected.replace("@DATE@", todayText().toUtf8());
    expected.replace("@TIME@", time.toUtf8());
    // The fixture is stored with LF endings. Placeholders are filled first, then every LF becomes
    // CR LF to match the written page.
    expected.replace("\n", "\r\n");
    EXPECT_EQ(written.mid(3), expected);
}

TEST(HtmlRankReport, YahooNoteOnlyWhenYahooIsTicked)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The proposed name each time: a file dialog shown again may put it back
    // over the name the test types.
    const QString file = base.path(QStringLiteral("reports/ordela.htm"));

    // Nothing ticked: the results table holds its heading row alone.
    answers.fileAnswers << file;
    form->rankhtmlbtn->click();
    QByteArray page = base.read(QStringLiteral("reports/ordela.htm"));
    // Five rows lie outside the results table and one is its heading. Every ticked engine would
    // add one more.
    EXPECT_EQ(page.count("<tr>\r\n"), 5 + 1);
    EXPECT_FALSE(page.contains("Yahoo"));

    // Yahoo ticked and found: its row and the note.
    form->yhcb->setChecked(true);
    form->yhdigit->setValue(53);
    // Removing the first page means the page read next can only come from the second save.
    QFile::remove(file);
    answers.fileAnswers << file;
    form->rankhtmlbtn->click();
    page = base.read(QStringLiteral("reports/ordela.htm"));
    EXPECT_TRUE(page.contains(">Yahoo*</font></td>\r\n<td bgcolor=\"#400080\" width=\"235\"><font face=\"Arial\" "
                              "color=\"#FFFF80\">53</font></td>"));
    EXPECT_TRUE(page.contains("<small>*Yahoo uses Alta Vista for some searches.\r\n"));
    // One saved message per click. On failure the texts are joined with '|' to show what appeared.
    EXPECT_EQ(answers.texts().size(), 2) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(answers.fileDialogTitles.size(), 2);
}

TEST(HtmlRankReport, CancelWritesNothing)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // An empty answer cancels the file dialog.
    answers.fileAnswers << QString();
    form->rankhtmlbtn->click();
    EXPECT_EQ(answers.fileDialogTitles.size(), 1);
    // Cancelling shows no message box at all, not even an error.
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_TRUE(QDir(base.path(QStringLiteral("reports"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(base.path(QStringLiteral("ordela.htm"))));
}

TEST(HtmlRankReport, AFailedWriteKeepsTheOldFile)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillRankingPage(*form);
    base.write(QStringLiteral("reports/old.htm"), "old report");
    // The old report is selected in the save dialog. wrhtm is then called directly, not through
    // the button.
    form->SaveDialog1()->selectFile(base.path(QStringLiteral("reports/old.htm")));

    // A full disk: no file may grow beyond 100 bytes.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so setrlimit can raise it back to the saved value.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    runHandler([&] { form->wrhtm(); });
    // The limit and the handler are put back before any ASSERT can leave the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_NE(answers.boxes[0].text, QStringLiteral("Your HTML report has been saved"));
    EXPECT_EQ(base.read(QStringLiteral("reports/old.htm")), QByteArray("old report"));
    // The reports folder holds only the old file, so no partial or temporary file was left beside
    // it.
    EXPECT_EQ(QDir(base.path(QStringLiteral("reports"))).entryList(QDir::Files), QStringList{QStringLiteral("old.htm")});
}
