// The data update window against the loopback FTP peer.
#include "frame/submitUnit.h"
#include "platform/base/ftp.h"
#include "platform/ui/guard.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/ftppeer.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"
#include "update/Ftp_f.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// Tests for the update window, run against a local FTP peer, that check which files land in the
// data folder, which commands the peer receives, what the trace list shows and which message boxes
// appear. Each test builds a temporary base folder and writes the peer's host, user and password
// into the settings before the main window opens. openUpdate then runs an action inside the
// window's modal run, while Seen gathers trace lines, a snapshot at each transfer start and the
// widget state at close through signal connections made before the action. DialogAnswerer records
// every message box instead of showing it, and two parameterized suites cover servers that flood
// their replies.
const QByteArray kA = "[Engine]\r\nName=A\r\n";
const QByteArray kB = "[Engine]\r\nName=B\r\nURL=http://b.example/add\r\n";
const QByteArray kC = "[Engine]\r\nName=C\r\n";

// Writes host, user and password into the "hosts" section; the default password is the peer's own,
// so passing any other one makes the logon fail, as the refused-password test does.
void pointAt(const TestBase &base, const FtpPeer &peer, const QString &password = FtpPeer::password())
{
    base.setSetting(QStringLiteral("UpdateHost"), peer.host(), QStringLiteral("hosts"));
    base.setSetting(QStringLiteral("UpdateUser"), FtpPeer::user(), QStringLiteral("hosts"));
    base.setSetting(QStringLiteral("UpdatePassword"), password, QStringLiteral("hosts"));
}

// What one opening of the update window showed.
struct Seen {
    // Every line added to the trace list, in order, copied as the rows are inserted, so lines the
    // window later removes are still here.
    QStringList trace;
    // At each transfer's start: the file label, files done, files listed.
    QList<std::tuple<QString, int, int>> starts;
    // At each transfer's start: what a screen reader reads of the two labels.
    QStringList labelsSay;
    // Fields from here to bar are filled only when the window finishes; the -1 defaults tell that
    // it never did.
    QString label;
    QString cancelCaption;
    bool startEnabled = true;
    int done = -1;
    int total = -1;
    int bar = -1;
    // Set after the modal run returns: true when the window's guarded pointer has become null.
    bool destroyed = false;
};

// Opens the update window from the main window (the File menu item or the
// Options page button) and runs `act` inside its modal run; returns once
// the window has been destroyed. The client keeps its own time limits (30 s
// to connect, 60 s for a reply): a loaded machine may hold the peer for
// seconds.
void openUpdate(TForm1 &form, Seen &seen, const std::function<void(Tftpform *)> &act, bool fromMenu = false)
{
    // A zero-time single shot runs at the first pass of the event loop, which is the modal loop
    // entered by the trigger or click below, so ftpform already points at the open window; an
    // ASSERT here leaves only this lambda.
    QTimer::singleShot(0, &form, [&] {
        Tftpform *w = ftpform;
        ASSERT_NE(w, nullptr);
        // The window is the connection's context, so the connection dies with it; first..last
        // covers rows inserted in one batch.
        QObject::connect(w->ltrace->model(), &QAbstractItemModel::rowsInserted, w,
                         [&seen, w](const QModelIndex &, int first, int last) {
                             for (int i = first; i <= last; ++i)
                                 seen.trace << w->ltrace->item(i)->text();
                         });
        // The first start of an update is the listing, taken before any file is named or counted,
        // which is why tests expect an empty label and 0 of 0 first.
        QObject::connect(w->FTP1, &TFTP::OnStartTransfer, w, [&seen, w] {
            seen.starts << std::make_tuple(w->enginelabel->text(), w->ftpled->value(), w->ftptotalled->value());
            seen.labelsSay << accessibleText(w->updatinglabel, QAccessible::Name) + QLatin1Char('|')
                                  + accessibleText(w->enginelabel, QAccessible::Name) + QLatin1Char('|')
                                  + accessibleText(w->ftpled, QAccessible::Name) + QLatin1Char('|')
                                  + accessibleText(w->ftptotalled, QAccessible::Name);
        });
        // finished comes before the window is destroyed, so its widgets can still be read here.
        QObject::connect(w, &QDialog::finished, w, [&seen, w] {
            seen.label = w->updatinglabel->text();
            seen.cancelCaption = w->BitBtn1->text();
            seen.startEnabled = w->BitBtn2->isEnabled();
            seen.done = w->ftpled->value();
            seen.total = w->ftptotalled->value();
            seen.bar = w->ftpbar->value();
        });
        act(w);
    });
    // Both routes open the same window; only the first test uses the menu item.
    if (fromMenu)
        form.updatefiles->trigger();
    else
        form.Updatebtn->click();
    // Checked after the modal run, so a window that lingers past its close shows up as false.
    seen.destroyed = ftpform.isNull();
}

// BitBtn2 is the start button, whose enabled state Seen records at close.
void startUpdate(Tftpform *w) { w->BitBtn2->click(); }

// Files only, hidden ones included, sorted by name; the base folder already holds categories.vrx,
// sites.vrx and vrversion.vrx, which the expected lists include.
QStringList dataFiles(const TestBase &base)
{
    return QDir(base.path(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Keeps only the first word of each command the peer received, so "RETR a.vrx" becomes "RETR".
QStringList verbs(FtpPeer &peer)
{
    QStringList out;
    for (const QString &c : peer.commands())
        out << c.section(QLatin1Char(' '), 0, 0);
    return out;
}

} // namespace

// The listing names c, a, b while the peer stores a, b, c: downloads must follow the listing, and
// keep.vrx, not listed, must stay untouched.
TEST(UpdateWindow, ListedFilesComeInTheServersOrder)
{
    TestBase base;
    base.write("data/a.vrx", "old a\r\n");
    base.write("data/keep.vrx", "kept\r\n");
    FtpPeer peer({}, "c.vrx\r\na.vrx\r\nb.vrx\r\n");
    peer.put(QStringLiteral("a.vrx"), kA);
    peer.put(QStringLiteral("b.vrx"), kB);
    peer.put(QStringLiteral("c.vrx"), kC);
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();
    // A file dialog may have moved the current folder; downloads go below basedir.
    QDir::setCurrent(QDir::tempPath());

    Seen seen;
    // Opened through the File menu item here; the other tests use the Options page button.
    openUpdate(*form, seen, startUpdate, /*fromMenu=*/true);

    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    using S = std::tuple<QString, int, int>;
    // Four starts: the listing at 0 of 0, then each file with the files done so far of three, e.g.
    // a.vrx starts after c.vrx at 1 of 3.
    EXPECT_EQ(seen.starts, (QList<S>{S{QString(), 0, 0}, S{QStringLiteral("c.vrx"), 0, 3},
                                     S{QStringLiteral("a.vrx"), 1, 3}, S{QStringLiteral("b.vrx"), 2, 3}}));
    // A screen reader reads the labels and counters by what they show.
    EXPECT_EQ(seen.labelsSay, (QStringList{"Updating Datafile:||Files done: 0|Files listed: 0",
                                           "Updating Datafile:|c.vrx|Files done: 0|Files listed: 3",
                                           "Updating Datafile:|a.vrx|Files done: 1|Files listed: 3",
                                           "Updating Datafile:|b.vrx|Files done: 2|Files listed: 3"}));
    EXPECT_EQ(seen.done, 3);
    EXPECT_EQ(seen.total, 3);
    EXPECT_EQ(seen.bar, 3);
    // After a full run the label reads complete, Cancel becomes Close and start is disabled.
    EXPECT_EQ(seen.label, QStringLiteral("Datafile Update Complete"));
    EXPECT_EQ(seen.cancelCaption, QStringLiteral("Close"));
    EXPECT_FALSE(seen.startEnabled);

    EXPECT_EQ(base.read("data/a.vrx"), kA);
    EXPECT_EQ(base.read("data/b.vrx"), kB);
    EXPECT_EQ(base.read("data/c.vrx"), kC);
    EXPECT_EQ(base.read("data/keep.vrx"), QByteArray("kept\r\n"));
    // "c.vrx" sorts before "categories.vrx" because '.' comes before 'a'.
    EXPECT_EQ(dataFiles(base), (QStringList{"a.vrx", "b.vrx", "c.vrx", "categories.vrx", "keep.vrx", "sites.vrx",
                                           "vrversion.vrx"}));
    EXPECT_EQ(peer.commands().filter(QStringLiteral("RETR")),
              (QStringList{"RETR c.vrx", "RETR a.vrx", "RETR b.vrx"}));
    // The session ends with a log-off once all files have come.
    EXPECT_EQ(verbs(peer).last(), QStringLiteral("QUIT"));

    ASSERT_GE(seen.trace.size(), 2);
    EXPECT_EQ(seen.trace[0], QStringLiteral("Loading Winsock"));
    EXPECT_TRUE(seen.trace[1].endsWith(QStringLiteral("Running")));
    for (const char *line : {"CLIENT: USER vexlor", "CLIENT: PASS ********", "TRANSFER BEGIN.", "TRANSFER END.",
                             "CLIENT: RETR a.vrx", "CLIENT: QUIT"})
        EXPECT_TRUE(seen.trace.contains(QString::fromLatin1(line))) << line;
    // The byte count of b.vrx's transfer is traced in the form "TRANSFER: n Bytes".
    EXPECT_TRUE(seen.trace.contains(QStringLiteral("TRANSFER: %1 Bytes").arg(kB.size())));
    // Exactly one logon acceptance is traced, so the client logged on once.
    EXPECT_TRUE(seen.trace.filter(QStringLiteral("SERVER: 230")).size() == 1);
    EXPECT_TRUE(seen.trace.filter(FtpPeer::password()).isEmpty());
}

// The default peer lists nothing: the update still runs to completion with 0 of 0 and logs off.
TEST(UpdateWindow, EmptyListingDownloadsNothingAndLogsOff)
{
    TestBase base;
    FtpPeer peer;
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();
    const QStringList before = dataFiles(base);

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_EQ(seen.done, 0);
    EXPECT_EQ(seen.total, 0);
    EXPECT_EQ(seen.label, QStringLiteral("Datafile Update Complete"));
    EXPECT_EQ(dataFiles(base), before);
    // The whole exchange: logon, working folder, type, data port, listing, log-off, and no RETR.
    EXPECT_EQ(verbs(peer), (QStringList{"USER", "PASS", "PWD", "TYPE", "PORT", "NLST", "QUIT"}));
}

// A wrong password gets a 530 refusal, which must appear in the trace and in one message box
// before the window closes by itself.
TEST(UpdateWindow, RefusedPasswordIsTracedAndShownThenTheWindowCloses)
{
    TestBase base;
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kA);
    pointAt(base, peer, QStringLiteral("wrongpw123"));
    DialogAnswerer answers;
    auto form = openForm();
    const QStringList before = dataFiles(base);

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    EXPECT_TRUE(seen.destroyed);
    const QStringList refusals = seen.trace.filter(QRegularExpression(QStringLiteral("^SERVER: 530 ")));
    ASSERT_EQ(refusals.size(), 1);
    // mid(8) drops "SERVER: ", so a line "SERVER: 530 x" gives the failure text "530: 530 x", the
    // code followed by the reply.
    const QString failure = QStringLiteral("530: ") + refusals[0].mid(8);
    EXPECT_TRUE(seen.trace.contains(QStringLiteral("EXCEPTION: ") + failure)) << seen.trace.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
    EXPECT_EQ(answers.boxes[0].text, failure);
    EXPECT_EQ(dataFiles(base), before);
    // Logged off, since the connection stands; nothing listed or fetched.
    EXPECT_EQ(verbs(peer), (QStringList{"USER", "PASS", "QUIT"}));
    EXPECT_EQ(seen.total, 0);
    // The wrong password must not leak into the trace either.
    EXPECT_TRUE(seen.trace.filter(QStringLiteral("wrongpw123")).isEmpty());
}

// Each unsafe name is skipped without a write or a command; the name holding a bare LF followed by
// "DELE ok.vrx" would, if sent, split into a second command.
TEST(UpdateWindow, UnsafeListedNamesWriteAndSendNothing)
{
    TestBase base;
    const QByteArray listing = "../escape.vrx\r\n"
                               "sub/x.vrx\r\n"
                               "..\r\n"
                               ".\r\n"
                               "\r\n"
                               "c:x.vrx\r\n"
                               "back\\slash.vrx\r\n"
                               "bad\nDELE ok.vrx\r\n"
                               "bad\rname.vrx\r\n"
                               "ok.vrx\r\n";
    FtpPeer peer({}, listing);
    peer.put(QStringLiteral("ok.vrx"), kA);
    // sub/x.vrx exists on the peer, so its absence from the RETR list shows the name was refused,
    // not missing.
    peer.put(QStringLiteral("sub/x.vrx"), kB);
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();
    const QStringList before = dataFiles(base);
    // Snapshot of the base folder itself, to catch a file such as escape.vrx written one level
    // above data.
    const QStringList baseBefore = QDir(base.path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // Ten entries: the listing is split at CR LF only, so the empty line counts as one and the
    // names holding a bare LF or CR stay single entries; refused names still count as done.
    EXPECT_EQ(seen.total, 10);
    EXPECT_EQ(seen.done, 10);
    EXPECT_EQ(peer.commands().filter(QStringLiteral("RETR")), QStringList{QStringLiteral("RETR ok.vrx")});
    EXPECT_TRUE(peer.commands().filter(QStringLiteral("DELE")).isEmpty());
    // The data folder gains exactly ok.vrx, sorted into place like dataFiles' output.
    QStringList expected = before;
    expected << QStringLiteral("ok.vrx");
    expected.sort();
    EXPECT_EQ(dataFiles(base), expected);
    EXPECT_EQ(QDir(base.path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), baseBefore);
}

// The peer breaks off b.vrx's transfer; the update must stop there and leave the earlier b.vrx as
// it was.
TEST(UpdateWindow, TransferBrokenOffKeepsTheOldFileAndEndsTheUpdate)
{
    TestBase base;
    base.write("data/b.vrx", "old b\r\n");
    FtpPeer peer({QStringLiteral("--cut"), QStringLiteral("b.vrx:12")});
    peer.put(QStringLiteral("a.vrx"), kA);
    peer.put(QStringLiteral("b.vrx"), kB);
    peer.put(QStringLiteral("c.vrx"), kC);
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    EXPECT_TRUE(seen.destroyed);
    ASSERT_EQ(answers.boxes.size(), 1);
    // The box shows the code, then the server's 426 reply line.
    EXPECT_TRUE(answers.boxes[0].text.startsWith(QStringLiteral("426: 426 "))) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(base.read("data/a.vrx"), kA);
    // The broken transfer must not replace or truncate the file already there.
    EXPECT_EQ(base.read("data/b.vrx"), QByteArray("old b\r\n"));
    EXPECT_FALSE(base.exists("data/c.vrx"));
    EXPECT_EQ(dataFiles(base), (QStringList{"a.vrx", "b.vrx", "categories.vrx", "sites.vrx", "vrversion.vrx"}));
    // The update ended at the failure: no further file, no log-off.
    EXPECT_EQ(peer.commands().filter(QStringLiteral("RETR")), (QStringList{"RETR a.vrx", "RETR b.vrx"}));
    // No log-off after the failure, unlike the refused logon, which does log off.
    EXPECT_FALSE(verbs(peer).contains(QStringLiteral("QUIT")));
    // Only a.vrx counts as done.
    EXPECT_EQ(seen.done, 1);
}

// A server that never answers the logon: the update ends by the time-out
// (traced and shown) or by Cancel (traced only); a second start meanwhile
// is refused and the window stays.
TEST(UpdateWindow, SilentServerEndsByTimeOutOrCancel)
{
    // exception is the traced failure text; boxes is what DialogAnswerer must have seen, empty for
    // Cancel.
    struct Case {
        const char *what;
        int idleMs;
        bool cancel;
        QString exception;
        QStringList boxes;
    } cases[] = {
        {"time-out", 300, false, QStringLiteral("304: No reply from the server for 300 ms"),
         {QStringLiteral("304: No reply from the server for 300 ms")}},
        {"Cancel", 60000, true, QStringLiteral("301: Interrupted"), {}},
    };
    // Each case gets its own base folder, peer and main window.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestBase base;
        FtpPeer peer({QStringLiteral("--silent")});
        pointAt(base, peer);
        DialogAnswerer answers;
        auto form = openForm();

        Seen seen;
        bool stillShownAfterSecondStart = false;
        QTimer user;
        openUpdate(*form, seen, [&](Tftpform *w) {
            // The idle limit is set before start; 60000 ms in the Cancel case keeps the time-out
            // from coming first.
            w->FTP1->setIdleTimeoutMs(c.idleMs);
            // Polled every 5 ms until the client is busy with the silent logon, then acts once.
            QObject::connect(&user, &QTimer::timeout, w, [&, w] {
                if (!w->FTP1->busy())
                    return;
                user.stop();
                w->BitBtn2->click(); // refused: the update runs on
                w->Button2->click();
                // Read after the refused second start, while the update still runs.
                stillShownAfterSecondStart = w->isVisible();
                if (c.cancel)
                    w->BitBtn1->click();
            });
            user.start(5);
            w->BitBtn2->click();
        });

        EXPECT_TRUE(seen.destroyed);
        EXPECT_TRUE(stillShownAfterSecondStart);
        // The first trace line appears once, so the refused second start did not begin another
        // session.
        EXPECT_EQ(seen.trace.count(QStringLiteral("Loading Winsock")), 1);
        EXPECT_TRUE(seen.trace.contains(QStringLiteral("EXCEPTION: ") + c.exception))
            << seen.trace.join(QLatin1Char('\n')).toStdString();
        // The time-out shows its failure in a box; Cancel shows none.
        EXPECT_EQ(answers.texts(), c.boxes);
        EXPECT_EQ(seen.label, QStringLiteral("Datafile Update Complete"));
        // The label still reads complete and nothing was listed.
        EXPECT_EQ(seen.total, 0);
    }
}

TEST(UpdateWindow, ClosingTheMainWindowStopsTheUpdateWindowFirst)
{
    // Once with an update waiting on a silent peer, once with the window simply open.
    for (const bool updating : {true, false}) {
        SCOPED_TRACE(updating ? "during an update" : "while the window waits");
        TestBase base;
        FtpPeer peer({QStringLiteral("--silent")});
        pointAt(base, peer);
        DialogAnswerer answers;
        // Ownership passes to the window itself, deleted on close; the QPointer notices the
        // deletion.
        QPointer<TForm1> form = openForm().release();
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->title->setText(QStringLiteral("Kept at close"));

        Seen seen;
        QTimer user;
        bool closeRefused = false;
        openUpdate(*form, seen, [&](Tftpform *w) {
            w->FTP1->setIdleTimeoutMs(60000);
            QObject::connect(&user, &QTimer::timeout, w, [&, w] {
                // Without an update the first tick acts; with one it waits until the client is
                // busy.
                if (updating && !w->FTP1->busy())
                    return;
                user.stop();
                closeRefused = !form->close(); // put off until the window has gone
                // The refused close must leave the main window alive for now.
                EXPECT_TRUE(form);
            });
            user.start(5);
            if (updating)
                w->BitBtn2->click();
        });

        EXPECT_TRUE(seen.destroyed);
        EXPECT_TRUE(closeRefused);
        // Waits until the put-off close has run and deleted the main window.
        QTRY_VERIFY(form.isNull());
        EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(base.read("sites/last.vrx").contains("TITLE=Kept at close"));
    }
}

// The settings name a host that is never contacted: the window is only looked at, then closed with
// Esc.
TEST(UpdateWindow, LayoutPasswordMaskAndDebugPanel)
{
    TestBase base;
    base.setSetting(QStringLiteral("UpdateHost"), QStringLiteral("ftp.example.test"), QStringLiteral("hosts"));
    base.setSetting(QStringLiteral("UpdateUser"), QStringLiteral("someone"), QStringLiteral("hosts"));
    base.setSetting(QStringLiteral("UpdatePassword"), QStringLiteral("secret9876"), QStringLiteral("hosts"));
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    QStringList checked;
    openUpdate(*form, seen, [&](Tftpform *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Vexlor Data Update"));
        EXPECT_EQ(w->property("helpTopic").toInt(), 1053);
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(w->tHost->text(), QStringLiteral("ftp.example.test"));
        EXPECT_EQ(w->tUser->text(), QStringLiteral("someone"));
        EXPECT_EQ(w->tPasswd->text(), QStringLiteral("secret9876"));
        // The mask shows one asterisk per character: ten characters give ten asterisks.
        EXPECT_EQ(w->tPasswd->displayText(), QStringLiteral("**********"));
        EXPECT_EQ(w->updatinglabel->text(), QStringLiteral("Vexlor Datafile Update"));
        EXPECT_FALSE(w->enginelabel->isVisible());
        EXPECT_EQ(w->BitBtn1->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(w->BitBtn2->isDefault());
        EXPECT_FALSE(w->Panel1->isVisible());
        EXPECT_EQ(w->ftptotalled->digitColor(), QColor(0, 255, 255));
        EXPECT_TRUE(w->ftpled->blankLeadingZeros());
        // "&Debug" lies right of the visible area: only the keyboard reaches it.
        EXPECT_GE(w->Button7->geometry().left(), w->width());
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_D, Qt::AltModifier); // the button's click follows shortly
        QTRY_VERIFY(w->Panel1->isVisible());
        // The window grows to this size once the debug panel shows.
        EXPECT_EQ(w->size(), QSize(573, 584));
        EXPECT_TRUE(w->Panel1->isVisible());
        // Collects each visible widget with no accessible name, leaving out labels, items inside
        // the two lists, scroll bars and Qt's own internal children; any name left fails the test.
        for (QWidget *c : w->findChildren<QWidget *>())
            if (c->isVisible() && c->accessibleName().isEmpty() && !qobject_cast<QLabel *>(c)
                && c->parentWidget() != w->lFiles && c->parentWidget() != w->ltrace
                && !c->inherits("QScrollBar") && c->objectName() != QLatin1String("qt_scrollarea_viewport")
                && !c->objectName().startsWith(QLatin1String("qt_")))
                checked << c->objectName();
        QTest::keyClick(w, Qt::Key_Escape); // Esc is "Cancel"
    });
    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(checked.isEmpty()) << checked.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(answers.boxes.isEmpty());
}

// Drives the debug panel's buttons by hand, each a single step of the protocol.
TEST(UpdateWindow, DebugPanelSteps)
{
    TestBase base;
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kA);
    peer.put(QStringLiteral("b.vrx"), kB);
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    openUpdate(*form, seen, [&](Tftpform *w) {
        // Button7 is the "&Debug" button, which shows the panel.
        w->Button7->click();
        w->FTP1->setUser(FtpPeer::user());
        w->FTP1->setPassword(FtpPeer::password());
        w->FTP1->setRemoteHost(peer.host());
        // One download: logs on first, the window stays open.
        w->eRemoteFile->setText(QStringLiteral("a.vrx"));
        // Editing the remote file field passes the name straight to the client.
        EXPECT_EQ(w->FTP1->RemoteFile(), QStringLiteral("a.vrx"));
        w->eLocalFile->setText(base.path(QStringLiteral("data/a.vrx")));
        // Button4 downloads the remote file to the local path, logging on first.
        w->Button4->click();
        EXPECT_EQ(base.read("data/a.vrx"), kA);
        EXPECT_TRUE(w->isVisible());
        // Change Directory into a missing folder: "ERR:" and the listing of the current one.
        w->eRemotePath->setText(QStringLiteral("/"));
        w->eRemoteFile->setText(QStringLiteral("nosuch"));
        // Button1 changes directory to the remote file field's name; it empties that field and
        // lists the folder it stays in.
        w->Button1->click();
        EXPECT_TRUE(w->eRemoteFile->text().isEmpty());
        EXPECT_EQ(listEntries(w->lFiles), (QStringList{"a.vrx", "b.vrx"}));
        // A click picks a name; the right button empties the list.
        QTest::mouseClick(w->lFiles->viewport(), Qt::LeftButton, {},
                          w->lFiles->visualItemRect(w->lFiles->item(1)).center());
        EXPECT_EQ(w->eRemoteFile->text(), QStringLiteral("b.vrx"));
        QTest::mouseClick(w->lFiles->viewport(), Qt::RightButton, {},
                          w->lFiles->visualItemRect(w->lFiles->item(0)).center());
        EXPECT_EQ(w->lFiles->count(), 0);
        // ASCII mode: the server turns each LF into CR LF. Then log off.
        w->rgTransfModeASCII->click();
        w->eLocalFile->setText(base.path(QStringLiteral("data/b.vrx")));
        w->Button4->click();
        // kB's lines already end in CR LF, so its LF characters gain one more CR each under the
        // server's ASCII conversion.
        EXPECT_EQ(base.read("data/b.vrx"), QByteArray(kB).replace("\n", "\r\n"));
        // The trace keeps its newest line in view.
        ASSERT_GT(w->ltrace->count(), 20);
        const QRect newest = w->ltrace->visualItemRect(w->ltrace->item(w->ltrace->count() - 1));
        EXPECT_GE(newest.top(), 0);
        EXPECT_LE(newest.bottom(), w->ltrace->viewport()->height());
        // Button3 logs off, sending QUIT.
        w->Button3->click();
        EXPECT_FALSE(w->FTP1->connected());
        w->BitBtn1->click();
    });

    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    // The failed CWD is traced once as "ERR:" followed by the code and the reply.
    const QStringList errors = seen.trace.filter(QRegularExpression(QStringLiteral("^ERR:550: 550 ")));
    EXPECT_EQ(errors.size(), 1) << seen.trace.join(QLatin1Char('\n')).toStdString();
    // No PWD here, unlike a full update; the CWD is followed by the listing, and each download by
    // its own TYPE and PORT.
    EXPECT_EQ(verbs(peer), (QStringList{"USER", "PASS", "TYPE", "PORT", "RETR", "CWD", "PORT", "NLST", "TYPE", "PORT",
                                        "RETR", "QUIT"}));
    EXPECT_EQ(peer.commands().filter(QStringLiteral("TYPE")), (QStringList{"TYPE I", "TYPE A"}));
}

namespace {

// Whether window events run between the server's reply lines: at each
// traced reply line an event is posted; a following line counts as answered
// when that event has run before it.
class AnsweredLines {
public:
    // Each call checks whether the event posted at the previous line has run. Example: three lines
    // with the loop running between each give following 2 and answered 2; lines handled in one
    // pass count as following but not answered.
    void line()
    {
        if (m_posted) {
            ++m_following;
            if (m_ran)
                ++m_answered;
        }
        m_posted = true;
        m_ran = false;
        // Queued to m_context in this thread, so it runs only at the next pass of the event loop;
        // m_context as the receiver drops the call if this object is gone first.
        QMetaObject::invokeMethod(&m_context, [this] { m_ran = true; }, Qt::QueuedConnection);
    }
    // Lines after the first, and those of them that were answered.
    int following() const { return m_following; }
    int answered() const { return m_answered; }

private:
    QObject m_context;
    int m_following = 0;
    int m_answered = 0;
    // False until the first line, so the first line is not counted as following.
    bool m_posted = false;
    bool m_ran = false;
};

} // namespace

// Where a server floods its reply, and with what: endless preliminary
// replies or a multi-line reply that never ends. Each case is a test of its
// own: each takes a main window, a peer and a thousand reply lines.
struct Flood {
    // The reply being flooded: greeting, pass or nlst; kind is preliminary or multiline, passed to
    // the peer as "where:kind".
    const char *where;
    const char *kind;
};

// Lets gtest print a case as "where:kind" instead of raw bytes.
void PrintTo(const Flood &flood, std::ostream *out)
{
    *out << flood.where << ':' << flood.kind;
}

class FloodedReply : public testing::TestWithParam<Flood> {};

// A server that floods a reply: window events keep running between its
// lines, and the reply ends at its line limit with a numbered failure in
// the trace.
TEST_P(FloodedReply, KeepsTheWindowAnsweringAndEndsAtItsLimit)
{
    const Flood flood = GetParam();
    TestBase base;
    FtpPeer peer({QStringLiteral("--flood"), QStringLiteral("%1:%2").arg(flood.where, flood.kind)});
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    AnsweredLines lines;
    openUpdate(*form, seen, [&](Tftpform *w) {
        // Only server lines (pitServer) count; client lines are ignored.
        QObject::connect(w->FTP1, &TFTP::OnFirePITrail, w, [&lines](int direction, const QString &) {
            if (direction == TFTP::pitServer)
                lines.line();
        });
        startUpdate(w);
    });

    EXPECT_TRUE(seen.destroyed);
    // One pass of the event loop between lines (some may come in one pass
    // with a reply's end).
    EXPECT_GE(lines.answered() * 10, lines.following() * 9) << lines.answered() << " of " << lines.following();
    // Past the line or the byte limit, whichever the flood reaches first.
    const QStringList failures = seen.trace.filter(QRegularExpression(
        QStringLiteral("^EXCEPTION: 312: The server's reply ran past (1000 lines|262144 bytes); the connection was closed$")));
    ASSERT_EQ(failures.size(), 1) << seen.trace.mid(seen.trace.size() - 3).join(QLatin1Char('\n')).toStdString();
    // mid(11) drops "EXCEPTION: ", so the box holds the bare failure text.
    EXPECT_EQ(answers.texts(), QStringList{failures[0].mid(11)});
    // The flood ended the update before anything was listed.
    EXPECT_EQ(seen.total, 0);
}

INSTANTIATE_TEST_SUITE_P(UpdateWindow, FloodedReply,
                         testing::Values(Flood{"greeting", "preliminary"}, Flood{"greeting", "multiline"},
                                         Flood{"pass", "preliminary"}, Flood{"pass", "multiline"},
                                         Flood{"nlst", "preliminary"}, Flood{"nlst", "multiline"}),
                         [](const testing::TestParamInfo<Flood> &flood) {
                             // Test names such as "greeting_preliminary".
                             return std::string(flood.param.where) + "_" + flood.param.kind;
                         });

// How a flood is ended.
enum class FloodEnd { cancel, closeMain, timeLimit };

void PrintTo(FloodEnd end, std::ostream *out)
{
    *out << (end == FloodEnd::cancel ? "Cancel" : end == FloodEnd::closeMain ? "main window closed" : "time limit");
}

class EndedFlood : public testing::TestWithParam<FloodEnd> {};

// With the line limit out of the way, a flood still ends at once by Cancel,
// by the main window's close, or by the reply's time limit (set once the
// flood runs: lines of a reply do not extend it). Each ends the flood long
// before the 60 s time limit that the client would otherwise wait for.
TEST_P(EndedFlood, EndsPromptly)
{
    // The time limit ends with its own failure 304; Cancel and the main window's close both give
    // 301.
    const FloodEnd action = GetParam();
    const QString exception = action == FloodEnd::timeLimit
                                  ? QStringLiteral("304: The server's reply did not end within 500 ms")
                                  : QStringLiteral("301: Interrupted");
    TestBase base;
    FtpPeer peer({QStringLiteral("--flood"), QStringLiteral("greeting:multiline")});
    pointAt(base, peer);
    DialogAnswerer answers;
    // Released to the window with delete-on-close, as in the close test, so its close can delete
    // it.
    QPointer<TForm1> form = openForm().release();
    form->setAttribute(Qt::WA_DeleteOnClose);

    Seen seen;
    QElapsedTimer sinceAction;
    bool closeRefused = false;
    openUpdate(*form, seen, [&](Tftpform *w) {
        // Both reply limits are set to 0 so that, as the comment above says, the line limit is out
        // of the way and only the chosen action can end the flood.
        w->FTP1->setReplyLimits(0, 0);
        w->FTP1->setIdleTimeoutMs(60000);
        // Started here too, so the time check has a start even if the action never comes.
        sinceAction.start();
        // Acts once the flood is well under way.
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [&, w, poll] {
            // Acts only after more than ten "220-" continuation lines, so the flood is well under
            // way.
            if (seen.trace.filter(QStringLiteral("SERVER: 220-")).size() <= 10)
                return;
            poll->stop();
            EXPECT_TRUE(w->FTP1->busy());
            sinceAction.start();
            if (action == FloodEnd::cancel)
                w->BitBtn1->click();
            else if (action == FloodEnd::closeMain)
                closeRefused = !form->close();
            else
                w->FTP1->setIdleTimeoutMs(500);
        });
        poll->start(20);
        w->BitBtn2->click();
    });

    EXPECT_TRUE(seen.destroyed);
    // Far below the client's own 60 s reply limit, so the action, not that limit, ended the flood.
    EXPECT_LT(sinceAction.elapsed(), 30000);
    EXPECT_TRUE(seen.trace.contains(QStringLiteral("EXCEPTION: ") + exception))
        << seen.trace.mid(seen.trace.size() - 3).join(QLatin1Char('\n')).toStdString();
    if (action == FloodEnd::closeMain) {
        EXPECT_TRUE(closeRefused);
        QTRY_VERIFY(form.isNull());
        EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    } else {
        // In the other cases the main window is still open; deleting through the QPointer also
        // does nothing if it is already gone.
        delete form;
    }
}

INSTANTIATE_TEST_SUITE_P(UpdateWindow, EndedFlood,
                         testing::Values(FloodEnd::cancel, FloodEnd::closeMain, FloodEnd::timeLimit),
                         [](const testing::TestParamInfo<FloodEnd> &end) {
                             return end.param == FloodEnd::cancel      ? std::string("ByCancel")
                                    : end.param == FloodEnd::closeMain ? std::string("ByTheMainWindowsClose")
                                                                       : std::string("ByTheTimeLimit");
                         });

// A listed name that is not UTF-8 is fetched with its own bytes and stored
// under them; the files after it come too.
TEST(UpdateWindow, NonUtf8NameIsFetchedAndStoredAsListed)
{
    TestBase base;
    // The listing holds the byte E9 in a name, which is not valid UTF-8.
    FtpPeer peer({}, "caf\xE9.vrx\r\nz.vrx\r\n");
    // putRaw stores the name by its bytes, as listed.
    peer.putRaw("caf\xE9.vrx", kA);
    peer.put(QStringLiteral("z.vrx"), kB);
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    QFile stored;
    // The path is built from bytes and opened with POSIX open, so no decoding of the name can
    // change it before the check.
    const QByteArray path = QFile::encodeName(base.path(QStringLiteral("data"))) + "/caf\xE9.vrx";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // AutoCloseHandle makes QFile close the descriptor when it is done.
    ASSERT_TRUE(stored.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(stored.readAll(), kA);
    EXPECT_EQ(base.read("data/z.vrx"), kB);
    // Both files, the odd name and the one after it, count as done.
    EXPECT_EQ(seen.done, 2);
}

// Each transfer's beginning is traced before its completion reply.
TEST(UpdateWindow, TransferBeginsBeforeItsCompletionReply)
{
    TestBase base;
    FtpPeer peer;
    for (int i = 0; i < 20; ++i)
        peer.put(QStringLiteral("f%1.vrx").arg(i, 2, 10, QLatin1Char('0')), "x");
    pointAt(base, peer);
    DialogAnswerer answers;
    auto form = openForm();

    Seen seen;
    openUpdate(*form, seen, startUpdate);

    int transfers = 0;
    // For each RETR or the NLST, the first "TRANSFER BEGIN." after it must come before the first
    // 226 reply after it; a missing begin gives -1 and fails.
    for (qsizetype i = 0; i < seen.trace.size(); ++i) {
        if (!seen.trace[i].startsWith(QLatin1String("CLIENT: RETR ")) && seen.trace[i] != QLatin1String("CLIENT: NLST"))
            continue;
        ++transfers;
        const qsizetype begin = seen.trace.indexOf(QStringLiteral("TRANSFER BEGIN."), i);
        const qsizetype complete = seen.trace.indexOf(QRegularExpression(QStringLiteral("SERVER: 226 .*")), i);
        EXPECT_TRUE(begin >= 0 && begin < complete) << seen.trace.mid(i, complete - i + 2).join('\n').toStdString();
    }
    // Twenty downloads plus the one listing.
    EXPECT_EQ(transfers, 21);
}

// The transfer mode follows every change of the radios' state, also one made
// through the accessibility interface or with the arrow keys.
TEST(UpdateWindow, TransferModeFollowsAnyChangeOfTheRadios)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    Seen seen;
    openUpdate(*form, seen, [&](Tftpform *w) {
        w->Button7->click();
        // Toggled through the accessibility action, not a click, so the mode must follow the
        // radio's state change itself.
        QAccessibleInterface *binary = QAccessible::queryAccessibleInterface(w->rgTransfModeBinary);
        ASSERT_NE(binary, nullptr);
        ASSERT_NE(binary->actionInterface(), nullptr);
        binary->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(w->rgTransfModeBinary->isChecked());
        EXPECT_EQ(w->FTP1->TransferMode(), TFTP::tmBinary);
        w->rgTransfModeASCII->setFocus();
        // Set in code with focus on the radio, as arrow keys would change it, again without a
        // click.
        w->rgTransfModeASCII->setChecked(true);
        EXPECT_EQ(w->FTP1->TransferMode(), TFTP::tmASCII);
        w->rgTransfModeDefault->click();
        EXPECT_EQ(w->FTP1->TransferMode(), TFTP::tmDefault);
        // Closes the window with Cancel.
        w->BitBtn1->click();
    });
    EXPECT_TRUE(seen.destroyed);
}
