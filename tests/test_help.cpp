// The Help menu and F1 help, the home-page links, the About box, the HTTP
// Responses windows and the trace of HTTP1's replies.
#include "frame/aboutvr.h"
#include "frame/debugform.h"
#include "frame/helpengine.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"
#include "platform/ui/sortedlist.h"
#include "platform/ui/widgets/marscaption.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/httprecord.h"
#include "tests/support/opener.h"
#include "tests/support/peer.h"
#include "tests/support/uidriver.h"
#include "tests/support/waits.h"
#include "tests/support/qtry.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString kRule = QString(32, QLatin1Char('='));
// The longest time between two window events while a long reply is traced:
// five times the longest seen in the sanitizer build on two busy cores (up
// to 1 s); a window that lays out lines of megabytes stops for 4 to 40 s.
constexpr qint64 kLongestGapMs = 5000;

// Gets a path of the peer through HTTP1 or HTTP2, as the run or the rank
// check would.
void fetch(THTTP *client, int port, const QString &path)
{
    client->setURL(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    client->setAction(THTTP::httpGet);
}

QStringList traceLines(const Tdebugfrm *w)
{
    return w->debuglist->toPlainText().split(QLatin1Char('\n'));
}

// Opens a new HTTP Responses window as "&Debug" does.
void pressDebug(TForm1 *form)
{
    TAbout box(form);
    box.Button1->click();
}

} // namespace

TEST(HelpMenu, HomePagesAndHelpOpenInTheBrowser)
{
    TestBase base;
    base.setSetting(QStringLiteral("MakerHost"), QStringLiteral("maker.example:8080"), QStringLiteral("hosts"));
    QDir().mkpath(base.path(QStringLiteral("help")));
    base.write("help/Vexlor.htm", "<html>help</html>");
    qApp->setProperty("helpFile", QStringLiteral("Vexlor.hlp"));
    DialogAnswerer answers;
    StandInOpener opener(StandInOpener::Records);
    auto form = openForm();
    QApplication::setActiveWindow(form.get());

    form->VexlorHomePage1->trigger();
    form->ZentrovaHomePage1->trigger();
    form->Help2->trigger();
    // F1 over a control with a help topic opens the help at it; over one
    // without, at the contents.
    form->title->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->title->hasFocus(); }, kHangMs));
    QTest::keyClick(form->title, Qt::Key_F1);
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    form->forwardcheck->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->forwardcheck->hasFocus(); }, kHangMs));
    QTest::keyClick(form->forwardcheck, Qt::Key_F1);
    form->pbtitleedit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pbtitleedit->hasFocus(); }, kHangMs));
    QTest::keyClick(form->pbtitleedit, Qt::Key_F1);
    // In a modal dialog of the program too.
    QDialog dialog(form.get());
    auto *field = new QLineEdit(&dialog);
    field->setProperty("helpTopic", 1013);
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        dialog.reject();
    });
    dialog.exec();

    const QString help = QUrl::fromLocalFile(base.path(QStringLiteral("help/Vexlor.htm"))).toString();
    const QStringList expected = {
        QStringLiteral("http://maker.example:8080/vexlor/home.htm"),
        QStringLiteral("http://maker.example:8080/home.htm"),
        help,
        help + QStringLiteral("#topic1044"),
        help + QStringLiteral("#topic2000"),
        help,
        help + QStringLiteral("#topic1013"),
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.addresses().size() == expected.size(); }, kHangMs));
    EXPECT_EQ(opener.addresses(), expected);
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(HelpMenu, FailuresOfTheBrowserAndTheHelpFile)
{
    TestBase base;
    qApp->setProperty("helpFile", QStringLiteral("Vexlor.hlp"));
    DialogAnswerer answers;
    auto form = openForm();
    {
        // No opener at all: nothing visible happens.
        StandInOpener none(StandInOpener::None);
        form->VexlorHomePage1->trigger();
        form->ZentrovaHomePage1->trigger();
        EXPECT_TRUE(answers.boxes.isEmpty());
    }
    {
        StandInOpener broken(StandInOpener::CannotStart);
        form->ZentrovaHomePage1->trigger();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Couldn't launch default browser")});
        answers.boxes.clear();
        // The help document is missing.
        form->Help2->trigger();
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_TRUE(answers.boxes[0].text.startsWith(QStringLiteral("Cannot find the help file")))
            << answers.boxes[0].text.toStdString();
        EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    }
}

TEST(HelpDocument, HasAPlaceForEveryHelpTopic)
{
    QFile f(QStringLiteral(VEXLOR_SOURCE_DIR "/help/Vexlor.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(f.readAll());
    // Every topic a window's form gives one of its controls.
    QSet<int> topics;
    const QRegularExpression topicProperty(
        QStringLiteral("<property name=\"helpTopic\"[^>]*>\\s*<number>(\\d+)</number>"));
    for (const char *folder : {"frame", "submit", "report", "rank", "profiles", "pagebuilder", "update"}) {
        QDirIterator it(QStringLiteral(VEXLOR_SOURCE_DIR "/") + QString::fromLatin1(folder), {QStringLiteral("*.ui")});
        while (it.hasNext()) {
            QFile ui(it.next());
            ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
            auto matches = topicProperty.globalMatch(QString::fromUtf8(ui.readAll()));
            while (matches.hasNext())
                topics.insert(matches.next().captured(1).toInt());
        }
    }
    EXPECT_GE(topics.size(), 10);
    for (int topic : topics)
        EXPECT_TRUE(document.contains(QStringLiteral("id=\"%1\"").arg(helpTopicAnchor(topic)))) << topic;
    // The first sound plays when the control's hint says.
    EXPECT_TRUE(document.contains(QStringLiteral("played after each engine submission,")));
    EXPECT_EQ(helpDocumentPath(QStringLiteral("/base/"), QStringLiteral("Vexlor.hlp")),
              QStringLiteral("/base/help/Vexlor.htm"));
    EXPECT_EQ(helpDocumentPath(QStringLiteral("/base/"), QStringLiteral("/opt/doc/Vexlor.hlp")),
              QStringLiteral("/opt/doc/Vexlor.htm"));
}

TEST(About, BoxDebugWindowsAndTheMakersPage)
{
    TestBase base;
    DialogAnswerer answers;
    StandInOpener opener(StandInOpener::Records);
    auto form = openForm();
    QApplication::setActiveWindow(form.get());
    EXPECT_FALSE(form->debugflag);
    QPointer<Tdebugfrm> first, second;
    bool checked = false;
    // Should a check below fail, the box still closes.
    QTimer::singleShot(kHangMs, form.get(), [] {
        if (About)
            About->reject();
    });
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_TRUE(About);
        TAbout *box = About;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->parentWidget(), form.get());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("About Vexlor"));
        EXPECT_EQ(box->MarsCaption1->buttons(), TitleButtons());
        EXPECT_EQ(box->Image1->pixmap().size(), QSize(265, 89));
        EXPECT_EQ(box->Label1->text(), QStringLiteral("Vexlor(tm) Version 2.03"));
        EXPECT_EQ(box->focusWidget(), box->BitBtn1);
        box->BitBtn2->click(); // "Zentrova Web": the box stays open
        EXPECT_TRUE(box->isVisible());
        box->Button1->click();
        first = debugfrm;
        box->Button1->click();
        second = debugfrm;
        EXPECT_TRUE(form->debugflag);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.data(), second.data());
        EXPECT_TRUE(first->isVisible() && second->isVisible());
        EXPECT_EQ(second->windowTitle(), QStringLiteral("HTTP Responses"));
        EXPECT_TRUE(second->debuglist->toPlainText().isEmpty());
        // The windows are usable although the box is open: "Close" hides one.
        QTest::mouseClick(first->Button1, Qt::LeftButton);
        EXPECT_FALSE(first->isVisible());
        checked = true;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    form->AboutVexlor1->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(About.isNull());
    const QStringList makersPage = {QStringLiteral("http://www.zentrova.com/home.htm")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.addresses() == makersPage; }, kHangMs));
    // "Close" hides an HTTP Responses window; it stays the newest.
    second->Button1->click();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(debugfrm.data(), second.data());
    EXPECT_TRUE(answers.boxes.isEmpty());
    // The windows go with the main window.
    form.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

// The window reads as a window to assistive tools; Tab leaves the trace as
// it leaves the other text boxes, and Escape hides the window as Close does.
TEST(Trace, TheWindowReadsAsAWindowAndAnswersTheKeyboard)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    pressDebug(form.get());
    QPointer<Tdebugfrm> w = debugfrm;
    ASSERT_TRUE(w);
    QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(w.data());
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::Window);
    EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("HTTP Responses"));

    QApplication::setActiveWindow(w);
    QTRY_VERIFY(w->isActiveWindow());
    w->debuglist->setFocus();
    QTest::keyClick(w->debuglist, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->Button1);
    QTest::keyClick(w->Button1, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->debuglist);
    EXPECT_TRUE(w->debuglist->toPlainText().isEmpty());
    QTest::keyClick(w->debuglist, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(debugfrm.data(), w.data()); // hidden, not gone
}

TEST(Trace, TheNewestWindowReceivesHTTP1sReplies)
{
    TestBase base;
    QTemporaryDir dir;
    const QString routes = dir.filePath(QStringLiteral("routes.json"));
    writeRoutes(routes, QJsonArray{route(QStringLiteral("/one"), QStringLiteral("first reply")),
                                   route(QStringLiteral("/two"), QStringLiteral("second\r\nreply")),
                                   route(QStringLiteral("/rank"), QStringLiteral("rank page"))});
    TestPeer peer(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), routes});
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    auto form = openForm();

    // Before "&Debug": nothing is traced.
    fetch(form->HTTP1, peer.port(), QStringLiteral("/one"));
    EXPECT_TRUE(debugfrm.isNull());

    pressDebug(form.get());
    QPointer<Tdebugfrm> first = debugfrm;
    fetch(form->HTTP1, peer.port(), QStringLiteral("/one"));
    EXPECT_EQ(traceLines(first), (QStringList{kRule, QStringLiteral("first reply"), QStringLiteral("DONE"), kRule}));

    // A second window takes the trace; the first keeps what it had. Hidden,
    // the newest still receives it; the rank checker's client is not traced.
    pressDebug(form.get());
    QPointer<Tdebugfrm> second = debugfrm;
    second->Button1->click();
    ASSERT_FALSE(second->isVisible());
    fetch(form->HTTP2, peer.port(), QStringLiteral("/rank"));
    fetch(form->HTTP1, peer.port(), QStringLiteral("/two"));
    EXPECT_EQ(traceLines(first), (QStringList{kRule, QStringLiteral("first reply"), QStringLiteral("DONE"), kRule}));
    EXPECT_EQ(traceLines(second),
              (QStringList{kRule, QStringLiteral("second"), QStringLiteral("reply"), QStringLiteral("DONE"), kRule}));
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(Trace, ASubmissionRunIsTraced)
{
    TestBase base;
    QTemporaryDir dir;
    const QString routes = dir.filePath(QStringLiteral("routes.json"));
    writeRoutes(routes, QJsonArray{route(QStringLiteral("/Alpha"), QStringLiteral("Thank you for your site"))});
    TestPeer peer(QStringLiteral("httpserver.py"), {QStringLiteral("--routes"), routes});
    ASSERT_NE(peer.port(), 0);
    base.write("data/Alpha.vrx", QStringLiteral("[SITE]\r\nACTION=http://127.0.0.1:%1/Alpha\r\nMETHOD=POST\r\n\r\n"
                                                "[Fields]\r\nURL=u\r\n\r\n[ExtraFields]\r\nextrafields=0\r\n")
                                     .arg(peer.port())
                                     .toUtf8());
    DialogAnswerer answers;
    auto form = openForm();
    addSorted(form->ListBox2, QStringLiteral("Alpha"));
    setEntries(form->ListBox3, entries(form->ListBox2), false);
    addSorted(form->ListBox4, QStringLiteral("http://site.example/"));
    form->url->setText(QStringLiteral("http://site.example/"));
    form->title->setText(QStringLiteral("Mine"));
    pressDebug(form.get());
    form->BitBtn1->click(); // "Submit!"
    EXPECT_EQ(listEntries(form->successlist), QStringList{QStringLiteral("Alpha")}) ;
    EXPECT_EQ(traceLines(debugfrm),
              (QStringList{kRule, QStringLiteral("Thank you for your site"), QStringLiteral("DONE"), kRule}));
}

TEST(Trace, EachReplyIsDecodedAcrossItsPieces)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    pressDebug(form.get());
    THTTP *http = form->HTTP1;
    // A UTF-8 character split between two pieces comes out whole.
    emit http->OnStartTransfer();
    emit http->OnTransfer(4, QByteArray("caf\xC3"));
    emit http->OnTransfer(8, QByteArray("\xA9 ok"));
    emit http->OnEndTransfer();
    // A page that declares its character set is read in it.
    emit http->OnStartTransfer();
    emit http->OnTransfer(40, QByteArray("<meta charset=\"iso-8859-1\"><p>na\xEFve"));
    emit http->OnTransfer(42, QByteArray("\xE9!"));
    emit http->OnEndTransfer();
    EXPECT_EQ(traceLines(debugfrm),
              (QStringList{kRule, QStringLiteral("caf"), QStringLiteral("é ok"), QStringLiteral("DONE"), kRule, kRule,
                           QStringLiteral("<meta charset=\"iso-8859-1\"><p>naïve"), QStringLiteral("é!"),
                           QStringLiteral("DONE"), kRule}));
}

TEST(Trace, LongLinesAreCutWhereAReaderCanUseThem)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    pressDebug(form.get());
    THTTP *http = form->HTTP1;
    const QString longest(kTraceLineChars, QLatin1Char('a'));
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
    auto cut = [](const QString &kept, int rest) {
        return kept + QStringLiteral(" [... %1 more character%2 of this line not shown]")
                          .arg(rest)
                          .arg(rest == 1 ? QString() : QStringLiteral("s"));
    };
    struct Case {
        const char *name;
        QString piece;
        QStringList shown;
    } cases[] = {
        {"the longest line whole", longest, {longest}},
        {"one more cut", longest + QLatin1Char('b'), {cut(longest, 1)}},
        {"a character across the cut", longest.left(kTraceLineChars - 1) + face + face,
         {cut(longest.left(kTraceLineChars - 1), 2)}},
        {"each line of a piece on its own",
         QStringLiteral("short\n") + QString(5000, QLatin1Char('c')) + QStringLiteral("\n\nend"),
         {QStringLiteral("short"), cut(QString(kTraceLineChars, QLatin1Char('c')), 5000 - kTraceLineChars),
          QString(), QStringLiteral("end")}},
    };
    for (const Case &c : cases) {
        debugfrm->debuglist->clear();
        emit http->OnStartTransfer();
        emit http->OnTransfer(0, c.piece.toUtf8());
        emit http->OnEndTransfer();
        const QStringList expected = QStringList{kRule} + c.shown + QStringList{QStringLiteral("DONE"), kRule};
        EXPECT_EQ(traceLines(debugfrm), expected) << c.name;
    }
}

// A reply of megabytes without a line break, traced in a shown window: the
// window's events go on while it comes, and it comes as lines a reader can use.
TEST(Trace, ALongReplyWithoutLineBreaksKeepsTheWindowAnswering)
{
    TestBase base;
    TestPeer peer(QStringLiteral("httpserver.py"));
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    auto form = openForm();
    pressDebug(form.get());
    QPointer<Tdebugfrm> trace = debugfrm;
    trace->resize(700, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trace));

    // The window-event timer: ticks while the reply comes, and the longest
    // time between two of them.
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    int pieces = 0;
    QObject::connect(form->HTTP1, &THTTP::OnTransfer, [&] { ++pieces; });
    const int size = 4 * 1024 * 1024;
    sinceTick.start();
    ticker.start(10);
    fetch(form->HTTP1, peer.port(), QStringLiteral("/body?size=%1&chunk=65536&delay=1").arg(size));
    ticker.stop();
    longestGap = qMax(longestGap, sinceTick.elapsed());

    const QStringList lines = traceLines(trace);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), kRule);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("DONE"), kRule}));
    const QStringList body = lines.mid(1, lines.size() - 3);
    EXPECT_EQ(body.size(), pieces);
    qsizetype shownLetters = 0;
    for (const QString &line : body) {
        const QString letters = line.section(QLatin1Char(' '), 0, 0);
        EXPECT_LE(letters.size(), kTraceLineChars);
        shownLetters += letters.size();
        if (line.size() > letters.size()) {
            EXPECT_TRUE(line.endsWith(QStringLiteral(" more characters of this line not shown]")));
        }
    }
    EXPECT_LE(shownLetters, qsizetype(pieces) * kTraceLineChars);
    EXPECT_GT(ticks, 0);
    EXPECT_LT(longestGap, kLongestGapMs) << ticks << " ticks, " << pieces << " pieces";
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(Trace, TheProgramEndsWithATraceWindowOpen)
{
    TestBase base;
    DialogAnswerer answers;
    QPointer<TForm1> form = openForm().release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    pressDebug(form);
    QPointer<Tdebugfrm> trace = debugfrm;
    ASSERT_TRUE(trace && trace->isVisible());
    // The user closes the main window; the program's event loop must end.
    QTimer::singleShot(0, form, [&] { form->close(); });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QApplication::exit(1); });
    stuck.start(kHangMs);
    EXPECT_EQ(QApplication::exec(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(trace.isNull());
    // The trace writes into no window that is gone.
    EXPECT_TRUE(debugfrm.isNull());
}
