// Pieces every window shares: the handler guard, closing while an action
// waits for the network, page enter actions and page changes, escaping, the
// save dialog's filter, the site record table and the address list.
#include "frame/addresslist.h"
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/base/escape.h"
#include "platform/base/exceptions.h"
#include "platform/ui/guard.h"
#include "platform/base/http.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/pages.h"
#include "platform/ui/savedialog.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/peer.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

// Exercises the shared window machinery with gtest cases that drive real widgets, a local test
// peer and a scratch base folder. The guard cases check that exceptions thrown in connected
// handlers are reported while later handlers still run, and that deferred work waits for the
// outermost handler. The closing cases check that a close during a held HTTP request is put off
// until the request stops, after which the window saves its record and deletes itself. The
// remaining cases check page-enter counting, escaping for each target, save dialog filters and
// answers, site record round trips through an ini file, and address list loading. DialogAnswerer
// records the message boxes shown and supplies file dialog answers.
TEST(Guard, ErrorsAreShownAndTheProgramGoesOn)
{
    DialogAnswerer answers;
    QPushButton button;
    int after = 0;
    connectGuarded(&button, &QPushButton::clicked, &button, [] { throw EInOutError(QStringLiteral("disk gone")); });
    connectGuarded(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("out of luck"); });
    connectGuarded(&button, &QPushButton::clicked, &button, [&](bool) { ++after; });
    button.click();
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("disk gone"), QStringLiteral("out of luck")}));
    EXPECT_EQ(answers.boxes.value(0).title, QStringLiteral("Vexlor"));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(handlerDepth(), 0);
}

TEST(Guard, WorkWaitsUntilTheOutermostHandlerHasReturned)
{
    QStringList order;
    runHandler([&] {
        whenHandlersReturned([&] { order << QStringLiteral("queued"); });
        runHandler([&] { order << QStringLiteral("nested"); });
        // A nested event loop does not run the queued work either.
        runPendingEvents();
        order << QStringLiteral("outer end");
    });
    // QTRY_COMPARE keeps processing events until the third entry arrives, because the queued work
    // only runs after the outer runHandler has returned.
    QTRY_COMPARE(order.size(), 3);
    EXPECT_EQ(order, (QStringList{QStringLiteral("nested"), QStringLiteral("outer end"), QStringLiteral("queued")}));
}

TEST(Closing, CloseDuringAHeldRequestStopsItThenCloses)
{
    TestBase base;
    TestPeer peer(QStringLiteral("httpserver.py"));
    // A port of zero means the peer did not start, and every later wait would then only time out.
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    // The form is released into a QPointer because WA_DeleteOnClose makes the window delete
    // itself, and form.isNull() later shows that deletion happened.
    QPointer<TForm1> form = openForm().release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->title->setText(QStringLiteral("Kept at close"));

    QString outcome;
    bool returned = false;
    // Starting the handler from a zero-delay timer puts the blocking GET inside the event loop, so
    // the test's own QTRY waits below run nested inside it.
    QTimer::singleShot(0, form, [&, f = form.data()] {
        runHandler([&] {
            // The scope's callback sets the action to idle; the GET then fails with an EHTTP whose
            // message is checked below.
            LongActionScope scope(f, [f] { f->HTTP1->setAction(THTTP::httpIdle); });
            f->HTTP1->setURL(QStringLiteral("http://127.0.0.1:%1/silent").arg(peer.port()));
            try {
                f->HTTP1->setAction(THTTP::httpGet);
                outcome = QStringLiteral("done");
            } catch (const EHTTP &e) {
                outcome = e.message();
            }
            // The window is still whole here, whatever the user did.
            f->statusl->setText(QStringLiteral("after the request"));
            returned = true;
        });
    });
    // The user closes the window while the handler waits (the test's own
    // waits run inside the handler's event loop from here on).
    QTimer user;
    bool closeAsked = false;
    // The timer fires every 5 ms until the request is seen busy, and closeAsked limits the close
    // request to a single attempt.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (form && form->HTTP1->busy() && !closeAsked) {
            closeAsked = true;
            EXPECT_FALSE(form->close()); // put off: the request is stopped first
        }
    });
    user.start(5);
    QTRY_VERIFY(returned);
    // Only the message prefix is compared, and the full text is printed if the check fails.
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("42: "))) << outcome.toStdString();
    QTRY_VERIFY(form.isNull());
    // The EHTTP was caught inside the handler, so an empty box list shows the deferred close
    // raised no message either.
    EXPECT_TRUE(answers.boxes.isEmpty());
    // The deleted window still wrote sites/last.vrx, with the title set before the close.
    EXPECT_TRUE(base.read("sites/last.vrx").contains("TITLE=Kept at close"));
}

TEST(Closing, CloseWithoutActionsClosesAtOnce)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // With no long action running, close succeeds at once, leaves nothing pending and still writes
    // last.vrx.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->closePending());
    EXPECT_TRUE(base.exists("sites/last.vrx"));
}

TEST(Pages, EnterActionsAndUserPageChanges)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The form is made active so that focus moves and page enter events can be observed.
    QApplication::setActiveWindow(form.get());
    int submitEnters = 0, tabsEnters = 0, changes = 0;
    PageEnterWatcher watcher;
    watcher.watch(form->TabSheet3, [&] { ++submitEnters; });
    watcher.watch(form->PageControl1, [&] { ++tabsEnters; });
    // Only user-driven page changes are counted, which the showPageFromCode call below must not
    // trigger.
    connectUserPageChange(form->PageControl1, form.get(), [&] { ++changes; });

    // Focus starts on url2 so the test can see it follow into TabSheet3.
    form->url2->setFocus();
    QTRY_VERIFY(form->url2->hasFocus());
    // From code: no change handler, the focus follows into the new page.
    showPageFromCode(form->PageControl1, form->TabSheet3);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(isInside(QApplication::focusWidget(), form->TabSheet3));
    EXPECT_EQ(submitEnters, 1);
    EXPECT_EQ(tabsEnters, 0); // the focus stayed inside the tab control

    // A message box and back: no enter.
    ShowMessage(QStringLiteral("hello"));
    QApplication::processEvents();
    EXPECT_EQ(submitEnters, 1);

    // The user clicks another tab: the change handler runs.
    QTabBar *bar = form->PageControl1->tabBar();
    // Clicking the centre of tab 0 goes through the tab bar as a user would and selects TabSheet1.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_EQ(changes, 1);
}

TEST(Escaping, EachPlaceHasItsRule)
{
    // The single quote is left alone, and an existing entity has its ampersand escaped again.
    EXPECT_EQ(htmlEscape(QStringLiteral("a<b>&\"c'")), QStringLiteral("a&lt;b&gt;&amp;&quot;c'"));
    EXPECT_EQ(htmlEscape(QStringLiteral("&eacute;")), QStringLiteral("&amp;eacute;"));
    // Quotes, backslashes and line breaks are escaped, and the < of </script> is written as \x3C.
    EXPECT_EQ(jsStringEscape(QStringLiteral("a\\b\"c'd\r\ne</script>")),
              QStringLiteral("a\\\\b\\\"c\\'d\\r\\ne\\x3C/script>"));
    // Form encoding writes a space as + and encodes a literal plus, while percentEncode below
    // writes spaces as %20 and leaves + as it is; both encode é as its UTF-8 bytes.
    EXPECT_EQ(formEncode(QStringLiteral("a b&c=d+é")), QStringLiteral("a+b%26c%3Dd%2B%C3%A9"));
    EXPECT_EQ(percentEncode(QStringLiteral("cheap flights+to paris&x#y é")),
              QStringLiteral("cheap%20flights+to%20paris%26x%23y%20%C3%A9"));
    // The literal is split after \x01 so that c is not read as part of the hex escape; slash,
    // backslash and the control character each become an underscore, and the dots stay.
    EXPECT_EQ(safeFileName(QStringLiteral("../a\\b\x01" "c")), QStringLiteral(".._a_b_c"));
    EXPECT_TRUE(isSafeCommandText(QStringLiteral("file.vrx")));
    // A carriage return, a line feed or a NUL each make a command text unsafe.
    for (const char *bad : {"a\rb", "a\nb"})
        EXPECT_FALSE(isSafeCommandText(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(isSafeCommandText(QString(QChar(0)) + QStringLiteral("x")));
}

TEST(SaveDialog, FilterSpecBecomesQtFilter)
{
    // Patterns are split on semicolons and lower-case copies follow the originals.
    EXPECT_EQ(qtNameFilter(QStringLiteral("HTML files|*.HTM;*.HTML")),
              QStringLiteral("HTML files (*.HTM *.HTML *.htm *.html)"));
    // A pattern that is already lower case is not duplicated.
    EXPECT_EQ(qtNameFilter(QStringLiteral("Text files|*.txt")), QStringLiteral("Text files (*.txt)"));
}

TEST(SaveDialog, ProposesTheNameAndReturnsTheChoice)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    // The queued answer has no extension; the returned path gains .TXT from the default extension
    // passed in.
    answers.fileAnswers << base.path(QStringLiteral("reports/mine"));
    const QString chosen = runSaveDialog(form->SaveDialog1(), QStringLiteral("Text files|*.TXT"),
                                         QStringLiteral("TXT"), QStringLiteral("Save Report"),
                                         QStringLiteral("ordela.txt"));
    EXPECT_EQ(chosen, base.path(QStringLiteral("reports/mine.TXT")));
    EXPECT_EQ(answers.fileDialogTitles, QStringList{QStringLiteral("Save Report")});
    // An empty answer stands for cancel, and runSaveDialog then returns an empty string.
    answers.fileAnswers << QString(); // cancel
    EXPECT_TRUE(runSaveDialog(form->SaveDialog1(), QStringLiteral("Text files|*.TXT"), QStringLiteral("TXT"),
                              QStringLiteral("Save Report"), QStringLiteral("ordela.txt"))
                    .isEmpty());
}

TEST(SiteRecordTable, StoreAndPageRoundTrip)
{
    TestBase base;
    SiteRecord r;
    // Each field gets a distinct value v0, v1 and so on, so a swapped field shows up in the
    // comparison.
    for (int i = 0; i < kSiteFieldCount; ++i)
        r.values[size_t(i)] = QStringLiteral("v%1").arg(i);
    // A newline in Desc tests how multi-line text is flattened on write.
    r[SiteField::Desc] = QStringLiteral("Fast\ncheap");
    {
        TBigIniFile ini(base.path(QStringLiteral("sites/p.vrx")));
        writeSiteRecord(ini, QStringLiteral("One"), r);
        ini.UpdateFile();
    }
    const QByteArray text = base.read(QStringLiteral("sites/p.vrx"));
    // Lines end in CRLF, the first keys appear in field order, and Desc is written as "Fast cheap
    // " with the newline turned into a space and a trailing space added.
    EXPECT_TRUE(text.startsWith("[One]\r\nFORWARD=v0\r\nURL=v1\r\nTITLE=v2\r\ndesc=Fast cheap \r\n")) << text.toStdString();
    const TBigIniFile ini(base.path(QStringLiteral("sites/p.vrx")));
    SiteRecord back = readSiteRecord(ini, QStringLiteral("One"));
    EXPECT_EQ(back[SiteField::Desc], QStringLiteral("Fast cheap"));
    // Desc is the only field that does not come back unchanged, so restoring it must make the
    // whole record equal.
    back[SiteField::Desc] = r[SiteField::Desc];
    EXPECT_TRUE(back == r);
    // A missing section yields the defaults passed in.
    SiteRecord defaults;
    defaults[SiteField::Email] = QStringLiteral("someone@example.com");
    EXPECT_EQ(readSiteRecord(ini, QStringLiteral("Missing"), defaults)[SiteField::Email],
              QStringLiteral("someone@example.com"));

    DialogAnswerer answers;
    auto form = openForm();
    form->showSiteRecord(r);
    // FORWARD and URL appear joined in one box, and the equality check below shows siteRecord()
    // gets both back.
    EXPECT_EQ(form->url->text(), QStringLiteral("v0v1"));
    EXPECT_EQ(form->key18->text(), QStringLiteral("v22"));
    EXPECT_EQ(form->fax->text(), QStringLiteral("v32"));
    EXPECT_TRUE(form->siteRecord() == r);
}

TEST(AddressList, ReplacesItemsKeepingTheText)
{
    TestBase base;
    QComboBox box;
    box.setEditable(true);
    box.addItem(QStringLiteral("old"));
    box.setEditText(QStringLiteral("typed"));
    // The argument is the base folder with a trailing slash; with no sites/vrxurls.vrx the load
    // fails and the old item stays.
    EXPECT_FALSE(loadAddressList(&box, base.path(QString()) + QLatin1Char('/')));
    EXPECT_EQ(box.count(), 1);
    base.write("sites/vrxurls.vrx", "http://b.example/\r\nhttp://a.example/\r\n");
    // Once the file exists, the items are replaced in file order and the typed edit text is kept.
    EXPECT_TRUE(loadAddressList(&box, base.path(QString()) + QLatin1Char('/')));
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QStringLiteral("http://b.example/"));
    EXPECT_EQ(box.currentText(), QStringLiteral("typed"));
}
