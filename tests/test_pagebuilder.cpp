// The Page Builder page: seeding its fields on entering it, Generate's checks
// and dialog, and the page it writes.
#include "frame/submitUnit.h"
#include "pagebuilder/pagelines.h"
#include "platform/base/textfile.h"
#include "tests/support/basefolder.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/formdriver.h"
#include "tests/support/uidriver.h"
#include "tests/support/waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kMaker = QStringLiteral("http://www.zentrova.com/home.htm");

// The lines of an expected page in tests/pages (stored with LF line ends).
QStringList expectedPage(const char *name)
{
    QFile f(QStringLiteral(VEXLOR_SOURCE_DIR "/tests/pages/") + QString::fromLatin1(name));
    // ASSERT_* cannot be used in a function that returns a value, so a file that will not open is
    // only recorded here. Its readAll is then empty, split gives [""], and the empty last entry is
    // dropped, so the caller's comparison fails against an empty list.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The stored file ends with LF, so split leaves a trailing empty string: "a\nb\n" gives
    // ["a","b",""], which becomes ["a","b"]. Dropping it lets the list equal what pageLines
    // returns.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Ordinary fields: three of the sixteen keywords, no image and forwarding off. They are paired
// with plain.htm.
PageFields plainFields()
{
    PageFields f;
    f.title = QStringLiteral("Acme Widgets");
    f.description = QStringLiteral("Widgets of every size");
    f.homePage = QStringLiteral("http://www.acme.example/");
    f.keywords[0] = QStringLiteral("widgets");
    f.keywords[1] = QStringLiteral("gadgets");
    f.keywords[2] = QStringLiteral("gizmos");
    return f;
}

// Fields holding quotes, angle brackets, an ampersand, a typed entity and a
// non-ASCII letter; forwarding on, with an image.
PageFields awkwardFields()
{
    PageFields f;
    f.title = QStringLiteral("Tom & Jerry's \"Best\" <Shop>");
    f.description = QStringLiteral("Cheese </script><script>alert(1)</script>");
    f.homePage = QStringLiteral("http://shop.example/?a=1&b=\"2\"</script>");
    f.image = QStringLiteral("logo.gif");
    f.keywords[0] = QStringLiteral("café");
    f.keywords[1] = QStringLiteral("\"quoted\"");
    f.keywords[2] = QStringLiteral("<b>bold</b>");
    f.keywords[3] = QStringLiteral("fish & chips");
    f.keywords[4] = QStringLiteral("&eacute;");
    // Slots 5 to 14 stay empty, so empty keywords between filled ones are exercised too.
    f.keywords[15] = QStringLiteral("last");
    f.forward = true;
    return f;
}

// Types the fields into the Page Builder's widgets, so Generate reads them from the form as it
// would from a user.
void showFields(TForm1 *form, const PageFields &f)
{
    form->pbtitleedit->setText(f.title);
    form->pbdescedit->setText(f.description);
    form->pburledit->setText(f.homePage);
    form->pnimage->setText(f.image);
    // The edits are numbered 1 to 16 while the keyword array is indexed 0 to 15, hence n - 1.
    for (int n = 1; n <= 16; ++n)
        form->pbKeywordEdit(n)->setText(f.keywords[size_t(n - 1)]);
    form->forwardcheck->setChecked(f.forward);
}

// Only the opening words of the success message; the failed-write test checks that the box does
// not start with them.
const QString kSuccessStart = QStringLiteral("An HTML file named: ");

} // namespace

TEST(PageLines, PagesMatchTheExpectedFiles)
{
    // The second page uses a maker address holding "&" and "?", so how that address is written is
    // pinned by the expected file as well.
    EXPECT_EQ(pageLines(plainFields(), kMaker), expectedPage("plain.htm"));
    EXPECT_EQ(pageLines(awkwardFields(), QStringLiteral("http://maker.example/home.htm?a=1&b=2")),
              expectedPage("forward-image.htm"));
}

TEST(PageLines, EdgeCases)
{
    // Sixteen empty keywords: every separator stays.
    PageFields none;
    none.title = QStringLiteral("T");
    QStringList l = pageLines(none, kMaker);
    ASSERT_EQ(l.size(), 43);
    // Sixteen empty keywords joined by ", " leave fifteen separators and nothing else.
    EXPECT_EQ(l[3], QStringLiteral("<META name=\"keywords\" content=\"") + QStringLiteral(", ").repeated(15)
                        + QStringLiteral("\">"));
    EXPECT_TRUE(l.contains(QStringLiteral("<input type=\"hidden\" name=\", , \"value=\", , \">")));
    // The title and a space, then one space for each of the sixteen empty keywords: "T " followed
    // by 16 blanks.
    const QString keywordText = QStringLiteral("T ") + QString(16, QLatin1Char(' '));
    EXPECT_TRUE(l.contains(keywordText + QStringLiteral("<br>")));
    EXPECT_EQ(l.count(keywordText + QStringLiteral(" ")), 2);
    EXPECT_TRUE(l.contains(keywordText + QStringLiteral("</font></td>")));

    // An image name of blanks counts as an image; an empty home page passes
    // into the links and the script as it is.
    PageFields f = plainFields();
    // Blanks are not trimmed, so the image tag is written with src="   " and the page grows to 44
    // lines.
    f.image = QStringLiteral("   ");
    f.homePage.clear();
    l = pageLines(f, kMaker);
    ASSERT_EQ(l.size(), 44);
    EXPECT_EQ(l[16], QStringLiteral("<p align=\"center\"><img src=\"   \" alt=\"Widgets of every size\">"));
    EXPECT_EQ(l[18], QStringLiteral("<font face=\"Arial\" color=\"#FFFFFF\"><B><CENTER><a href=\"\">Click here</a> </font>"));
    // Forwarding adds the redirect script and brings the page to 52 lines. The empty address
    // appears in both window.location lines.
    f.forward = true;
    l = pageLines(f, kMaker);
    ASSERT_EQ(l.size(), 52);
    EXPECT_EQ(l[8], QStringLiteral("window.location=\"\";"));
    EXPECT_EQ(l[10], QStringLiteral("window.location=\"\""));
    EXPECT_TRUE(l.contains(QStringLiteral("<font face=\"Arial\" color=\"#FFFF00\"><a href=\"\">Click here</a> </font>")));
    EXPECT_FALSE(l.contains(QStringLiteral("<BR><BR>")));
    EXPECT_EQ(l[48], QStringLiteral("Submission Software by</font><a href=\"") + kMaker
                         + QStringLiteral("\"><font face=\"Arial\""));

    // No "<" of the address reaches the script: "<!--" or "<script" in it
    // would change how the rest of the page is read.
    f.homePage = QStringLiteral("http://x.example/<!--<script></script>");
    l = pageLines(f, kMaker);
    // Each "<" becomes \x3C, which a JavaScript string reads back as "<", while ">" is left as it
    // is.
    EXPECT_EQ(l[8], QStringLiteral("window.location=\"http://x.example/\\x3C!--\\x3Cscript>\\x3C/script>\";"));
    EXPECT_EQ(l[10], QStringLiteral("window.location=\"http://x.example/\\x3C!--\\x3Cscript>\\x3C/script>\""));
    // l.mid(5, 7) takes the seven script lines; only the script's opening and closing tags may
    // still hold a literal "<".
    EXPECT_EQ(l.mid(5, 7).join(QLatin1Char('\n')).count(QLatin1Char('<')), 2); // the script's own tags

    // The file: byte-order mark, UTF-8, every line followed by CR LF.
    EXPECT_EQ(htmlFileBytes({QStringLiteral("<p>é</p>"), QStringLiteral("x")}),
              QByteArray("\xEF\xBB\xBF<p>\xC3\xA9</p>\r\nx\r\n"));
}

TEST(PageBuilder, EnteringThePageSeedsTitleKeywordsAndDescription)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The focus changes that trigger entering the page only take effect in the active window.
    QApplication::setActiveWindow(form.get());
    form->title->setText(QStringLiteral("Site title"));
    // The description edit is seeded from the site title, not from desc, as the checks below show.
    form->desc->setPlainText(QStringLiteral("Not the description"));
    // Edits past key16 are filled too, yet the page's sixteenth keyword still comes from key16.
    QLineEdit *keys[] = {form->key1, form->key2, form->key16, form->key17, form->key18};
    const char *values[] = {"one", "two", "sixteen", "seventeen", "eighteen"};
    for (size_t i = 0; i < 5; ++i)
        keys[i]->setText(QString::fromLatin1(values[i]));
    // The home page and the image are not seeded, so what was typed there survives entering the
    // page.
    form->pburledit->setText(QStringLiteral("http://home.example/"));
    form->pnimage->setText(QStringLiteral("pic.gif"));
    form->pbtitleedit->setText(QStringLiteral("typed"));

    // Focus must start outside the page, so that focusing pbkey5edit counts as entering it.
    form->url2->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->url2->hasFocus(); }, kHangMs));
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    form->pbkey5edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pbkey5edit->hasFocus(); }, kHangMs));

    EXPECT_EQ(form->pbtitleedit->text(), QStringLiteral("Site title"));
    EXPECT_EQ(form->pbdescedit->text(), QStringLiteral("Site title"));
    EXPECT_EQ(form->pbkey1edit->text(), QStringLiteral("one"));
    EXPECT_EQ(form->pbkey2edit->text(), QStringLiteral("two"));
    EXPECT_EQ(form->pbkey3edit->text(), QString());
    EXPECT_EQ(form->pbkey16edit->text(), QStringLiteral("sixteen"));
    EXPECT_EQ(form->pburledit->text(), QStringLiteral("http://home.example/"));
    EXPECT_EQ(form->pnimage->text(), QStringLiteral("pic.gif"));

    // Moving within the page is no enter; leaving and coming back is.
    form->pbtitleedit->setText(QStringLiteral("changed"));
    form->pbdescedit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pbdescedit->hasFocus(); }, kHangMs));
    EXPECT_EQ(form->pbtitleedit->text(), QStringLiteral("changed"));
    // Focus leaves for the tab bar and then returns, which counts as entering again and reseeds
    // the title.
    form->PageControl1->tabBar()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PageControl1->tabBar()->hasFocus(); }, kHangMs));
    form->pbtitleedit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pbtitleedit->hasFocus(); }, kHangMs));
    EXPECT_EQ(form->pbtitleedit->text(), QStringLiteral("Site title"));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(PageBuilder, GenerateChecksTitleAndHomePage)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    struct Case {
        const char *title;
        const char *home;
        const char *message; // null: the dialog opens (and is cancelled here)
    } cases[] = {
        {"", "http://home.example/", "You Must Enter a Site Title."},
        {"T", "http://", "You Must Enter your home page, or a page this file will link to."},
        {"T", "https://", nullptr},
        {"T", "", nullptr},
        {"T", "http:// ", nullptr},
    };
    for (const Case &c : cases) {
        answers.boxes.clear();
        answers.fileDialogTitles.clear();
        // A single empty answer cancels the save dialog, so cases that pass the checks write
        // nothing.
        answers.fileAnswers = {QString()};
        form->pbtitleedit->setText(QString::fromLatin1(c.title));
        form->pburledit->setText(QString::fromLatin1(c.home));
        form->BitBtn7->click();
        if (c.message) {
            EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.message)}) << c.home;
            EXPECT_TRUE(answers.fileDialogTitles.isEmpty()) << c.home;
        } else {
            // Cancelled: no message, no file.
            EXPECT_TRUE(answers.boxes.isEmpty()) << c.home;
            EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Page to your Web Server")}) << c.home;
        }
    }
    // No case produced the default page name, because every dialog was cancelled or never opened.
    EXPECT_FALSE(base.exists("reports/siteindex.htm"));
}

TEST(PageBuilder, GenerateWritesThePageAndSaysWhere)
{
    TestBase base;
    // This is the same maker address the second page in PagesMatchTheExpectedFiles uses, so the
    // same expected file applies.
    base.setSetting(QStringLiteral("MakerHomePage"), QStringLiteral("http://maker.example/home.htm?a=1&b=2"),
                    QStringLiteral("hosts"));
    DialogAnswerer answers;
    auto form = openForm();
    // The dialog was left elsewhere by another action: Generate sets it up again.
    form->SaveDialog1()->setDefaultSuffix(QStringLiteral("TXT"));
    form->SaveDialog1()->setNameFilter(QStringLiteral("Text files (*.TXT)"));
    showFields(form.get(), awkwardFields());
    // The chosen name has no extension, so the dialog's suffix "HTM" is added, giving entry.HTM.
    answers.fileAnswers << base.path(QStringLiteral("reports/entry"));
    form->BitBtn7->click();

    EXPECT_EQ(form->SaveDialog1()->defaultSuffix(), QStringLiteral("HTM"));
    EXPECT_EQ(form->SaveDialog1()->nameFilters(), QStringList{QStringLiteral("HTML files (*.HTM *.HTML *.htm *.html)")});
    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Page to your Web Server")});
    const QString path = base.path(QStringLiteral("reports/entry.HTM"));
    EXPECT_EQ(answers.texts(),
              QStringList{kSuccessStart + path
                          + QStringLiteral(" has been created.  Make sure this is in a directory with your web "
                                           "documents and add it to your site database for submission.")});
    EXPECT_EQ(answers.boxes.value(0).title, QStringLiteral("Vexlor"));
    // The file is the expected lines joined by CR LF, with the byte-order mark first and a final
    // CR LF after the last line.
    const QByteArray expected = "\xEF\xBB\xBF" + expectedPage("forward-image.htm").join(QStringLiteral("\r\n")).toUtf8()
                                + "\r\n";
    EXPECT_EQ(base.read("reports/entry.HTM"), expected);
}

TEST(PageBuilder, AFailedWriteKeepsTheOldPageAndSaysNoSuccess)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    showFields(form.get(), plainFields());
    // The old page is there once the user has chosen the name (and so agreed
    // to replace it).
    const QByteArray old = "<html>the page the user agreed to replace</html>";
    // The old page appears at fileSelected, after the name is chosen but before the page is
    // written.
    QObject::connect(form->SaveDialog1(), &QFileDialog::fileSelected, form.get(),
                     [&] { base.write("reports/siteindex.htm", old); });
    answers.fileAnswers << base.path(QStringLiteral("reports/siteindex.htm"));
    {
        // The limit holds only inside this block, around the click whose write must fail, as the
        // checks below require.
        FileSizeLimit full(200);
        form->BitBtn7->click();
    }
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_FALSE(answers.boxes[0].text.startsWith(kSuccessStart)) << answers.boxes[0].text.toStdString();
    EXPECT_TRUE(answers.boxes[0].text.contains(QStringLiteral("siteindex.htm")));
    // The old bytes are unchanged, so the failed write neither truncated nor replaced the earlier
    // page.
    EXPECT_EQ(base.read("reports/siteindex.htm"), old);
}
