// The report files: the text and HTML submission reports and the text rank
// report, their buttons and save dialog, the automatic names in reports/, and
// writing them whole or not at all.
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "platform/base/exceptions.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "tests/support/basefolder.h"
#include "tests/support/clockspan.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// When the fixture cannot be opened, the text is empty. expectedLines then gives an empty list,
// and the comparison fails rather than the test crashing.
QString expectedFile(const QString &name)
{
    QFile f(QStringLiteral(VEXLOR_SOURCE_DIR "/tests/expected/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The expected lines of a fixture file, with today's date put in.
QStringList expectedLines(const QString &name)
{
    QString text = expectedFile(name);
    text.replace(QStringLiteral("@DATE@"), todayText());
    // A trailing newline yields a final empty element: "a\nb\n" splits to a, b and "". Dropping it
    // makes the count match reportLines.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A report file's lines; every line must end with CR LF.
QStringList reportLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // Counting every LF against every CR LF proves that no line ends with a bare LF.
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Because the text ends with CR LF, the split leaves one empty element at the end, which is
    // dropped here.
    lines.removeLast();
    return lines;
}

// The last site of a run, as the report fixtures show it.
void fillSubmission(TForm1 &form)
{
    // The text carries &, quotes and angle brackets, so the fixtures show how each report writes
    // them.
    form.ostraname->setText(QStringLiteral("Acme Web & Co"));
    form.ostraurl->setText(QStringLiteral("http://acme.example/home?a=1&b=\"2\""));
    form.starttime = QStringLiteral("10:00:00");
    form.endtime = QStringLiteral("10:05:30");
    form.successlist->clear();
    form.successlist->addItems({QStringLiteral("AltaVista"), QStringLiteral("Excite")});
    form.failedlist->clear();
    form.failedlist->addItems({QStringLiteral("Lycos"), QStringLiteral("Skipped: Yahoo")});
    form.url->setText(QStringLiteral("http://www.acme.example"));
    form.title->setText(QStringLiteral("Acme <Widgets>"));
    form.category->setEditText(QStringLiteral("Arts & Entertainment => Books"));
    form.descline = QStringLiteral("Widgets of every kind");
    // Every child line edit whose object name is "key" plus digits is cleared. Only key1 and key3
    // are then set, which leaves a gap at key2.
    for (QLineEdit *key : form.findChildren<QLineEdit *>(QRegularExpression(QStringLiteral("^key\\d+$"))))
        key->clear();
    form.key1->setText(QStringLiteral("widgets"));
    form.key3->setText(QStringLiteral("gadgets"));
}

// The proposed file of the save dialog after it was cancelled.
QString proposedName(TForm1 &form)
{
    // After a cancel, the dialog still holds the name it proposed. Only the file name part is
    // compared.
    const QStringList files = form.SaveDialog1()->selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
}

} // namespace

TEST(TextReport, TheTextButtonAsksForTheFileAndWritesEveryLine)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillSubmission(*form);
    // click() does nothing on a disabled button, so the button is enabled first.
    form->BitBtn13->setEnabled(true); // as after a run

    // Cancelled: nothing written, no message; the dialog proposed report.txt.
    form->autoreport = true;
    answers.fileAnswers << QString();
    form->BitBtn13->click();
    // The button clears autoreport even when the dialog is cancelled.
    EXPECT_FALSE(form->autoreport);
    EXPECT_EQ(proposedName(*form), QStringLiteral("report.txt"));
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Vexlor Report as TEXT")});
    EXPECT_EQ(form->SaveDialog1()->nameFilters(), QStringList{QStringLiteral("Text files (*.TXT *.txt)")});
    EXPECT_EQ(form->SaveDialog1()->defaultSuffix(), QStringLiteral("TXT"));
    EXPECT_TRUE(QDir(base.path("reports")).isEmpty());

    // A name typed without extension gets the default one.
    form->autoreport = true;
    // A path with no extension is saved as mine.TXT, because the default suffix is appended.
    answers.fileAnswers << base.path("mine");
    form->BitBtn13->click();
    EXPECT_FALSE(form->autoreport);
    ASSERT_TRUE(base.exists("mine.TXT")) << QDir(base.path("")).entryList().join(",").toStdString();
    EXPECT_EQ(reportLines(base.read("mine.TXT")), expectedLines(QStringLiteral("submission.txt")));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Your Text report has been saved")});
    EXPECT_EQ(answers.boxes.value(0).title, QStringLiteral("Vexlor"));
    // Unlike the HTML report, the text report has no byte order mark.
    EXPECT_FALSE(base.read("mine.TXT").startsWith("\xEF\xBB\xBF"));
}

TEST(TextReport, EmptyListsAndEmptyKeywords)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillSubmission(*form);
    form->successlist->clear();
    form->failedlist->clear();
    form->key1->clear();
    form->key3->clear();
    form->descline.clear();
    form->autoreport = true;
    // With autoreport set, savetext asks no file name and shows no message. It writes
    // reports/<title>.txt, and the angle brackets in the title stay in the name.
    form->savetext();
    EXPECT_EQ(reportLines(base.read("reports/Acme <Widgets>.txt")), expectedLines(QStringLiteral("submission-empty.txt")));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(HtmlReport, TheHtmlButtonWritesAnEscapedUtf8Page)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillSubmission(*form);
    form->BitBtn14->setEnabled(true);

    answers.fileAnswers << QString();
    form->BitBtn14->click();
    EXPECT_EQ(proposedName(*form), QStringLiteral("report.htm"));
    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Vexlor Report as HTML")});
    EXPECT_EQ(form->SaveDialog1()->nameFilters(), QStringList{QStringLiteral("HTML files (*.HTM *.HTML *.htm *.html)")});
    EXPECT_EQ(form->SaveDialog1()->defaultSuffix(), QStringLiteral("HTM"));
    EXPECT_TRUE(answers.boxes.isEmpty());

    form->autoreport = true;
    answers.fileAnswers << base.path("page.htm");
    form->BitBtn14->click();
    EXPECT_FALSE(form->autoreport);
    const QByteArray bytes = base.read("page.htm");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The BOM is stripped before the line split, so the first line compares as plain text.
    EXPECT_EQ(reportLines(bytes.mid(3)), expectedLines(QStringLiteral("submission.htm")));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Your HTML report has been saved")});

    // Non-ASCII text arrives as UTF-8; markup in an engine name stays text.
    form->title->setText(QStringLiteral("Café Zürich"));
    form->failedlist->addItem(QStringLiteral("<script>alert(1)</script>"));
    form->autoreport = true;
    // The automatic save names the page after the new title. Reading it back as UTF-8 shows that
    // the accented letters survived in both the name and the page.
    form->savehtm();
    const QString page = QString::fromUtf8(base.read("reports/Café Zürich.htm"));
    EXPECT_TRUE(page.contains(QStringLiteral(">Café Zürich</font>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
}

TEST(AutomaticReports, OneNameDirectlyInTheReportsFolder)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillSubmission(*form);
    struct Case {
        QString title;
        QString name;
    } cases[] = {
        {QString(), QStringLiteral("")},
        {QStringLiteral("Acme Widgets"), QStringLiteral("Acme Widgets")},
        {QStringLiteral("../outside"), QStringLiteral(".._outside")},
        {QStringLiteral("a/b\\c") + QChar(1) + QStringLiteral("d"), QStringLiteral("a_b_c_d")},
    };
    for (const Case &c : cases) {
        // Writing "old report" first means the "=====" start proves the file was overwritten, not
        // just already there.
        base.write("reports/" + c.name + ".txt", "old report");
        form->title->setText(c.title);
        form->autoreport = true;
        form->savetext();
        form->savehtm();
        EXPECT_TRUE(base.read("reports/" + c.name + ".txt").startsWith("=====")) << c.name.toStdString();
        EXPECT_TRUE(base.read("reports/" + c.name + ".htm").startsWith("\xEF\xBB\xBF<html>")) << c.name.toStdString();
    }
    // "../outside" must not reach the base folder.
    EXPECT_FALSE(base.exists("outside.txt"));
    // Four cases with two files each make 8. Hidden files are counted because the empty title's
    // names begin with a dot, and any leftover temporary file would also show here.
    EXPECT_EQ(QDir(base.path("reports")).entryList(QDir::Files | QDir::Hidden).size(), 8);
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(AutomaticReports, AFailedWriteLeavesNoHalfWrittenReport)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillSubmission(*form);
    form->title->setText(QStringLiteral("Acme"));
    form->autoreport = true;

    // No reports folder: an error, and the folder is not made.
    QDir(base.path("reports")).removeRecursively();
    // Both savers throw EInOutError when the reports folder is missing, and neither creates it.
    EXPECT_THROW(form->savetext(), EInOutError);
    EXPECT_THROW(form->savehtm(), EInOutError);
    EXPECT_FALSE(base.exists("reports"));
    QDir().mkpath(base.path("reports"));

    // A read-only report stays as it was.
    base.write("reports/Acme.txt", "kept");
    // The report is made read-only, so the save must fail and keep "kept".
    QFile::setPermissions(base.path("reports/Acme.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_THROW(form->savetext(), EInOutError);
    EXPECT_EQ(base.read("reports/Acme.txt"), QByteArray("kept"));

    // A full disk: the old report stays whole, no partial file is left.
    base.write("reports/Acme.htm", "old page");
    {
        // The limit is lifted when the block ends, before the old page is read back.
        FileSizeLimit limit(64);
        EXPECT_THROW(form->savehtm(), EInOutError);
    }
    EXPECT_EQ(base.read("reports/Acme.htm"), QByteArray("old page"));
    // Only Acme.txt and Acme.htm remain, so nothing partial was left beside them.
    EXPECT_EQ(QDir(base.path("reports")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(answers.boxes.isEmpty());

    // Through the button the error is shown, and no confirmation follows.
    form->BitBtn13->setEnabled(true);
    answers.fileAnswers << base.path("full.txt");
    {
        FileSizeLimit limit(64);
        // Through the button the same failure is caught and shown. The box names full.txt, and
        // that file does not exist afterwards.
        form->BitBtn13->click();
    }
    EXPECT_FALSE(base.exists("full.txt"));
    // Earlier steps threw without any box, so this error is the only one.
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    EXPECT_TRUE(answers.boxes[0].text.contains(QStringLiteral("full.txt"))) << answers.boxes[0].text.toStdString();
}

TEST(RankTextReport, TheRankingPageAsItStands)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    form->ostraname->setText(QStringLiteral("Acme Web & Co"));
    form->sitetorankedit->setEditText(QStringLiteral("www.acme.example"));
    form->keyphraseedit->setText(QStringLiteral("blue+widgets"));
    // The empty depth and the unset digits of the ticked engines are part of what rank.txt
    // records.
    form->depthedit->setEditText(QString());
    form->iscb->setChecked(true);
    form->yhcb->setChecked(true);
    form->excb->setChecked(true);
    form->exdigit->setValue(7);
    form->wccb->setChecked(true);
    form->wcdigit->setValue(123);
    form->avdigit->setValue(5); // not ticked: not reported

    // autoreport plays no part: the dialog always asks.
    form->autoreport = true;
    answers.fileAnswers << QString();
    form->ranktextbtn->click();
    EXPECT_EQ(proposedName(*form), QStringLiteral("ordela.txt"));
    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Vexlor Report as TEXT")});
    EXPECT_TRUE(answers.boxes.isEmpty());

    const ClockSpan during;
    answers.fileAnswers << base.path("rank.txt");
    form->ranktextbtn->click();
    QStringList lines = reportLines(base.read("rank.txt"));
    QStringList expected = expectedLines(QStringLiteral("rank.txt"));
    ASSERT_EQ(lines.size(), expected.size());
    // The time starts at column 23 of the fifth line. It is checked against the span and then
    // filled into @TIME@, so the rest compares exactly.
    const QString time = lines[4].mid(23);
    EXPECT_TRUE(during.holds(time)) << lines[4].toStdString();
    expected[4].replace(QStringLiteral("@TIME@"), time);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Your Text report has been saved")});

    // No engine ticked: no engine lines, the rest as before.
    for (QCheckBox *box : {form->iscb, form->yhcb, form->excb, form->wccb})
        box->setChecked(false);
    form->autoreport = false;
    // Called directly, ranktxt writes rank.txt again: with every engine unticked the report has 20
    // lines.
    form->ranktxt();
    lines = reportLines(base.read("rank.txt"));
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[13], QString(65, QLatin1Char('-')));
    EXPECT_EQ(lines[14], QString());
    // The Yahoo footnote stays even though no engine is ticked.
    EXPECT_EQ(lines[16], QStringLiteral("* Yahoo defaults to Alta Vista for some searches.  For this"));
    // One box from the button save and one from this direct call.
    EXPECT_EQ(answers.boxes.size(), 2);
}
