// The E-Mail Report window and the mail client: composing both reports, the
// setting checks, sending to a real SMTP server on loopback (headers, body,
// status texts), a refused recipient, a server that is down or silent, the
// unshown use by the submission run, and closing the main window during a
// send.
#include "frame/submitUnit.h"
#include "platform/base/datetext.h"
#include "platform/ui/guard.h"
#include "platform/base/smtp.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/marscaption.h"
#include "platform/ui/widgets/mmledpanel.h"
#include "report/email.h"
#include "tests/support/basefolder.h"
#include "tests/support/formdriver.h"
#include "tests/support/mailrecord.h"
#include "tests/support/peer.h"
#include "tests/support/uidriver.h"
#include "tests/support/qtry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Reads an expected report from the source tree, puts today's date text in place of every @DATE@,
// and splits the text at newlines. The last element is dropped because a file that ends in a
// newline leaves an empty string after the final split, so "a\nb\n" gives ["a","b"]. If the file
// cannot be opened, the EXPECT fails and the result is built from empty text: [""] minus its last
// element is an empty list.
QStringList expectedLines(const QString &name)
{
    QFile f(QStringLiteral(VEXLOR_SOURCE_DIR "/tests/expected/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("@DATE@"), todayText());
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

// The address holds an ampersand and double quotes, and mailBodyOf expects it unchanged as the
// last line of every body.
const QString kAddress = QStringLiteral("http://acme.example/home?a=1&b=\"2\"");

// Sets every setting that the mail paths check, the run's results and the Ranking page, so each
// test starts from the same filled form and then empties or overrides single fields. The server is
// a name that cannot resolve, so the tests that really send replace it with the peer's loopback
// address.
void fillForm(TForm1 &form)
{
    form.ostraname->setText(QStringLiteral("Acme Web & Co"));
    form.ostraurl->setText(kAddress);
    form.smtpserv->setText(QStringLiteral("mail.invalid"));
    form.fromaddr->setText(QStringLiteral("me@acme.example"));
    form.emailfrom->setText(QStringLiteral("Vexlor by Zentrova"));
    form.emailsubj->setText(QStringLiteral("Vexlor Report"));
    // With no custom message, each body starts with the two empty lines and puts the title at
    // index 2.
    form.custmemo->clear();
    // The last site of a run.
    form.starttime = QStringLiteral("10:00:00");
    form.endtime = QStringLiteral("10:05:30");
    // Two successes and two failures feed the submission report, one failure marked as skipped.
    form.successlist->addItems({QStringLiteral("AltaVista"), QStringLiteral("Excite")});
    form.failedlist->addItems({QStringLiteral("Lycos"), QStringLiteral("Skipped: Yahoo")});
    form.url->setText(QStringLiteral("http://www.acme.example"));
    // The title and category hold characters that have meaning in HTML; the expected report files
    // fix how they must appear.
    form.title->setText(QStringLiteral("Acme <Widgets>"));
    form.category->setEditText(QStringLiteral("Arts & Entertainment => Books"));
    form.descline = QStringLiteral("Widgets of every kind");
    form.key1->setText(QStringLiteral("widgets"));
    form.key3->setText(QStringLiteral("gadgets"));
    // The Ranking page.
    form.sitetorankedit->setEditText(QStringLiteral("www.acme.example"));
    form.keyphraseedit->setText(QStringLiteral("blue+widgets"));
    form.depthedit->setEditText(QString());
    form.iscb->setChecked(true);
    form.yhcb->setChecked(true);
    form.excb->setChecked(true);
    form.exdigit->setValue(7);
    form.wccb->setChecked(true);
    form.wcdigit->setValue(123);
}

// The e-mail body that goes with a report file: the custom message, two
// empty lines, the title line, the report from its third line on (with the
// mail's own spelling of one line) and the signature.
QStringList mailBodyOf(QStringList report, const QStringList &custom, const QString &title, const QString &fileLine,
                       const QString &mailLine)
{
    // Precondition: fileLine occurs exactly once in the report, so indexOf finds the one line that
    // is swapped for the mail's spelling.
    EXPECT_EQ(report.count(fileLine), 1);
    report.replace(report.indexOf(fileLine), mailLine);
    QStringList body = custom;
    // With custom ["Hi"], the body is "Hi", "", "", the title, the report without its first two
    // lines, three empty lines, the signature line and the address.
    body << QString() << QString() << title << report.mid(2) << QString() << QString() << QString()
         << QStringLiteral("Site Submissions by Acme Web & Co") << kAddress;
    return body;
}

// Splitting always gives at least one element, so an empty body gives [""].
QStringList bodyLines(const Temailreport &w) { return exactPlainText(w.body).split(QLatin1Char('\n')); }

// Runs `action` on the E-Mail Report window once it shows (from the event
// loop of its modal run).
void whenWindowShows(std::function<void(Temailreport *)> action)
{
    // The timer has no parent and deletes itself through deleteLater once the window shows. It
    // polls every 5 ms from the event loop of the window's modal run, because the click that opens
    // the window does not return until the window closes. If the window never shows, it keeps
    // polling.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        // emailreport goes null when the window is destroyed, so it is tested before the window is
        // touched. The timer stops before the action runs, so a nested event loop inside the
        // action cannot fire the callback a second time.
        if (emailreport && emailreport->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(emailreport.data());
        }
    });
    poll->start(5);
}

// Records the status text and progress after each of the client's events.
QStringList *recordStatus(Temailreport *w)
{
    // The list lives on the heap with no owner, so it outlives the window; the caller reads it
    // after the send and deletes it. Each entry is the status text, a bar and the progress value,
    // e.g. "Sending Mail|30".
    auto *seen = new QStringList;
    auto note = [w, seen] {
        *seen << w->mailprog->text() + QStringLiteral("|%1").arg(w->ProgressBar1->value());
        // A screen reader reads the status shown.
        EXPECT_EQ(accessibleText(w->mailprog, QAccessible::Name), w->mailprog->text());
    };
    // Every connection uses the window as its context, so recording stops when the window is
    // destroyed. The same note runs for each of the nine client events.
    QObject::connect(w->msSMTP1, &TmsSMTP::OnOpen, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnPrepare, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnSending, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnProgress, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnMailSent, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnClosing, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnClosed, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnAddressRejected, w, note);
    QObject::connect(w->msSMTP1, &TmsSMTP::OnError, w, note);
    return seen;
}

// The header block and the body of a message as received.
struct Received {
    QStringList headers;
    QStringList body;
    // Returns the text after "Name: " in the first header line that starts so, or an empty string
    // if none does. The match is case-sensitive and needs exactly one blank after the colon.
    QString header(const QString &name) const
    {
        for (const QString &h : headers)
            if (h.startsWith(name + QStringLiteral(": ")))
                return h.mid(name.size() + 2);
        return QString();
    }
};

Received split(const QJsonObject &message)
{
    const QString data = message.value(QStringLiteral("data")).toString();
    Received r;
    // The first blank line (CR LF CR LF) separates the header block from the body.
    const qsizetype gap = data.indexOf(QStringLiteral("\r\n\r\n"));
    // Folded header lines are joined.
    r.headers = data.left(gap).replace(QStringLiteral("\r\n "), QStringLiteral(" ")).split(QStringLiteral("\r\n"));
    // The body starts after the four characters of that blank line. A trailing empty element, left
    // by data that ends in CR LF, is removed.
    r.body = data.mid(gap + 4).split(QStringLiteral("\r\n"));
    if (!r.body.isEmpty() && r.body.last().isEmpty())
        r.body.removeLast();
    return r;
}

QString decodeWords(QString text)
{
    // Matches one base64 encoded word in UTF-8 and an optional blank after it. Words in other
    // charsets or the Q form pass through as text.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?= ?"));
    QByteArray bytes;
    QString out;
    qsizetype at = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Text between matches is copied unchanged, and at marks the end of the last match. For "x
        // =?UTF-8?B?…?= y", "x " is copied, the word is decoded, its trailing blank is consumed,
        // and "y" follows directly.
        out += text.mid(at, m.capturedStart() - at);
        bytes = QByteArray::fromBase64(m.captured(1).toLatin1());
        out += QString::fromUtf8(bytes);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Listening on port 0 lets the system pick a free loopback port. The listener closes when s leaves
// scope, so nothing is left listening there and a connection is refused; the refused case depends
// on this. If listen fails, the port is 0.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The main window with its settings filled in, mailing through the peer.
std::unique_ptr<TForm1> openFormMailingTo(TestPeer &peer)
{
    auto form = openForm();
    fillForm(*form);
    // The server setting takes the form host:port text.
    form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    return form;
}

// Runs `action` (from the event loop) once the peer has printed `line`
// `times` times.
void whenPeerSays(TestPeer &peer, const QString &line, std::function<void()> action, int times = 1)
{
    // The timer is parented to the peer's context, so it goes with that context if the line never
    // comes; it polls every 10 ms. times counts occurrences, so a peer reused across several
    // sessions fires on the nth hold, not on an earlier session's line.
    auto *poll = new QTimer(peer.context());
    QObject::connect(poll, &QTimer::timeout, [poll, &peer, line, action, times] {
        if (peer.output().count(line) >= times) {
            poll->stop();
            poll->deleteLater();
            action();
        }
    });
    poll->start(10);
}

} // namespace

TEST(EmailReport, BothBodiesWithAndWithoutACustomMessage)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    fillForm(*form);
    // A no-break space in the custom message reaches the mail as typed.
    const QStringList three{QStringLiteral("Hello,"), QStringLiteral("here is the report."),
                            QStringLiteral("Ann\u00A0Lee")};
    // Each pass creates a fresh window. Both reports are then loaded into the same window, so the
    // second loaddata must replace the body, not append to it.
    for (const QStringList &custom : {QStringList(), three}) {
        form->custmemo->setPlainText(custom.join(QLatin1Char('\n')));
        Temailreport w(form.get());

        // These flags select which report loaddata composes.
        form->mailsubmitreport = true;
        form->mailrankreport = false;
        w.loaddata();
        EXPECT_EQ(bodyLines(w),
                  mailBodyOf(expectedLines(QStringLiteral("submission.txt")), custom,
                             QStringLiteral("Acme Web & Co Site Submission Report"),
                             QStringLiteral("including a down site, heavy traffic, poor connections,"),
                             QStringLiteral("inclduding a down site, heavy traffic, poor connections,")));
        EXPECT_EQ(w.subject->text(), QStringLiteral("Vexlor Report"));
        EXPECT_EQ(w.ProgressBar1->value(), 0);

        form->mailsubmitreport = false;
        form->mailrankreport = true;
        w.loaddata();
        QStringList body = bodyLines(w);
        QStringList expected = mailBodyOf(expectedLines(QStringLiteral("rank.txt")), custom,
                                          QStringLiteral("Acme Web & Co Website Ranking Report"),
                                          QStringLiteral("Using Keywords:      : blue+widgets"),
                                          QStringLiteral("Using Keywords       : blue+widgets"));
        // Report row 5, counted from one, is index 4. In the body it sits after the custom lines,
        // the two empty lines and the title, minus the two dropped rows: custom + 3 + (4 − 2).
        // With three custom lines that is index 8.
        const qsizetype timeRow = custom.size() + 5; // row 5 of the report
        ASSERT_EQ(body.size(), expected.size());
        EXPECT_TRUE(body[timeRow].startsWith(QStringLiteral("Time                 : ")));
        // The Time row holds the current time. Only its label is checked, and the expected copy
        // takes the body's value.
        expected[timeRow] = body[timeRow];
        EXPECT_EQ(body, expected);
    }
    // Composing the bodies raised no message box.
    EXPECT_TRUE(answers.boxes.isEmpty());
}

TEST(EmailReport, ButtonsCheckTheSettingsBeforeOpening)
{
    TestBase base;
    DialogAnswerer answers;
    auto form = openForm();
    struct Case {
        QLineEdit *emptied;
        const char *message;
    } cases[] = {
        {form->smtpserv, "You must specify an SMTP server on the options tab before you can use EMAIL reports"},
        {form->emailfrom, "You must specify a FROM NAME on the options tab before you can use EMAIL reports"},
        {form->fromaddr, "You must specify a return address on the options tab before you can use EMAIL reports"},
    };
    // A disabled button ignores click(), so the submission button is enabled by hand.
    form->BitBtn3->setEnabled(true);
    for (const Case &c : cases) {
        for (QPushButton *button : {static_cast<QPushButton *>(form->BitBtn3), static_cast<QPushButton *>(form->rankemailbtn)}) {
            fillForm(*form);
            c.emptied->clear();
            answers.boxes.clear();
            // The flags are preset to the opposite of what each button chooses, so the checks
            // after the click show the button set them even when the window never opened.
            form->mailsubmitreport = button != form->BitBtn3;
            form->mailrankreport = button == form->BitBtn3;
            button->click();
            // Exactly one box appears, with the text for the emptied setting.
            EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.message)});
            // The flags are set before the checks.
            EXPECT_EQ(form->mailsubmitreport, button == form->BitBtn3);
            EXPECT_EQ(form->mailrankreport, button != form->BitBtn3);
            EXPECT_TRUE(emailreport.isNull());
        }
    }

    // The subject setting is not checked; Close ends the window unsent.
    fillForm(*form);
    form->emailsubj->clear();
    answers.boxes.clear();
    QString subject = QStringLiteral("unset");
    QString firstLine;
    whenWindowShows([&](Temailreport *w) {
        subject = w->subject->text();
        // Without a custom message, index 2 is the title line; value() gives an empty string if
        // the body is shorter.
        firstLine = bodyLines(*w).value(2);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Vexlor E-Mail Report"));
        EXPECT_EQ(w->mailto->text(), QString());
        EXPECT_EQ(w->mailprog->text(), QString());
        EXPECT_EQ(w->MarsCaption1->buttons(), TitleButtons(TitleButton::Close));
        EXPECT_TRUE(w->BitBtn1->isDefault());
        for (QWidget *c : std::initializer_list<QWidget *>{w->mailto, w->subject, w->body, w->BitBtn1, w->BitBtn2}) {
            // Every listed control carries the same help topic and a non-empty accessible name;
            // the object name in a failure message tells which control failed.
            EXPECT_EQ(c->property("helpTopic").toInt(), 1013) << c->objectName().toStdString();
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
        }
        // Tab leaves the message text, as it leaves the other text boxes.
        QApplication::setActiveWindow(w);
        w->body->setFocus();
        const QString text = w->body->toPlainText();
        QTest::keyClick(w->body, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w->BitBtn1);
        // The text is unchanged, so Tab was not inserted as a character.
        EXPECT_EQ(w->body->toPlainText(), text);
        w->BitBtn2->click();
    });
    // The click returns only after the action closes the window.
    form->rankemailbtn->click();
    // The subject setting was cleared and the window still opened, with an empty subject.
    EXPECT_EQ(subject, QString());
    EXPECT_EQ(firstLine, QStringLiteral("Acme Web & Co Website Ranking Report"));
    EXPECT_TRUE(answers.boxes.isEmpty());
    // QTRY keeps retrying, because the window may be destroyed later than the click returns.
    QTRY_VERIFY(emailreport.isNull());
}

TEST(EmailReport, SendDeliversTheEditedMessage)
{
    TestBase base;
    TestPeer peer(QStringLiteral("smtpserver.py"));
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    auto form = openFormMailingTo(peer);
    // A non-ASCII subject and a sender name with quotes exercise the header encoding.
    form->emailsubj->setText(QStringLiteral("Rapport für Acme"));
    form->emailfrom->setText(QStringLiteral("Ann \"the\" Sender"));
    form->BitBtn3->setEnabled(true);

    QStringList *status = nullptr;
    QStringList sentBody;
    whenWindowShows([&](Temailreport *w) {
        status = recordStatus(w);
        w->mailto->setText(QStringLiteral("you@peer.test"));
        // The appended lines include one that holds only a dot, the text SMTP uses to end a
        // message. The last two received lines are checked below to show it arrives as typed.
        w->body->appendPlainText(QStringLiteral(".\nEdited line"));
        // The body is captured before Send, so the received body is compared with what the window
        // held.
        sentBody = bodyLines(*w);
        w->BitBtn1->click();
    });
    form->BitBtn3->click();
    QTRY_VERIFY(emailreport.isNull()); // Send ends the dialog
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('\n')).toStdString();

    // Waiting for the peer to report the closed connection makes sure the message is complete
    // before it is read.
    QTRY_VERIFY(peer.output().contains(QStringLiteral("CLOSED")));
    const QList<QJsonObject> messages = receivedMessages(peer);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].value(QStringLiteral("from")).toString(), QStringLiteral("me@acme.example"));
    EXPECT_EQ(messages[0].value(QStringLiteral("to")).toArray().toVariantList(),
              QVariantList{QStringLiteral("you@peer.test")});
    const Received r = split(messages[0]);
    EXPECT_EQ(r.header(QStringLiteral("From")), QStringLiteral("\"Ann \\\"the\\\" Sender\" <me@acme.example>"));
    EXPECT_EQ(r.header(QStringLiteral("To")), QStringLiteral("<you@peer.test>"));
    // The non-ASCII subject arrives as encoded words and decodes back to the text typed.
    EXPECT_EQ(decodeWords(r.header(QStringLiteral("Subject"))), QStringLiteral("Rapport für Acme"));
    EXPECT_TRUE(r.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("text/plain")));
    EXPECT_FALSE(r.header(QStringLiteral("Date")).isEmpty());
    EXPECT_EQ(r.body, sentBody);
    EXPECT_EQ(r.body.mid(r.body.size() - 2), (QStringList{QStringLiteral("."), QStringLiteral("Edited line")}));

    // The status and progress after each event, in order.
    ASSERT_NE(status, nullptr);
    QStringList steps = *status;
    delete status;
    QStringList progress;
    // The first three entries are Open, Prepare and the first Sending; the progress events that
    // follow also read "Sending Mail", so they are pulled out and their values kept. E.g.
    // Sending|50, Sending|100, Sending|0 give progress [50,100,0] and leave the fixed sequence.
    while (steps.size() > 3 && steps[3].startsWith(QStringLiteral("Sending Mail|"))) {
        progress << steps[3].section(QLatin1Char('|'), 1);
        steps.removeAt(3);
    }
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Opening Connection|20"), QStringLiteral("Preparing Message|20"),
                                  QStringLiteral("Sending Mail|30"), QStringLiteral("Mail Sent|0"),
                                  QStringLiteral("Closing Connection|40"), QStringLiteral("Connection Closed|100")}));
    ASSERT_GE(progress.size(), 2);
    // The last two progress values must be 100 and then 0.
    EXPECT_EQ(progress.last(), QStringLiteral("0"));
    EXPECT_EQ(progress[progress.size() - 2], QStringLiteral("100"));
}

TEST(EmailReport, FailedSendsShowTheReasonAndEndTheDialog)
{
    TestBase base;
    // One peer refuses every recipient; the other never replies.
    TestPeer refusing(QStringLiteral("smtpserver.py"), {QStringLiteral("--reject-rcpt")});
    TestPeer silent(QStringLiteral("smtpserver.py"), {QStringLiteral("--silent")});
    ASSERT_NE(refusing.port(), 0);
    ASSERT_NE(silent.port(), 0);
    DialogAnswerer answers;
    auto form = openForm();
    fillForm(*form);
    struct Case {
        int port;
        int timeoutMs;      // the client's time limit (60 s by default)
        QString box;        // in the error box's text
        QString lastStatus;
    } cases[] = {
        {refusing.port(), 60000, QStringLiteral("550 5.1.1 Mailbox unavailable"), QStringLiteral("Address Rejected")},
        {freePort(), 60000, QStringLiteral("Connection refused"), QStringLiteral("Error Sending Mail")},
        {silent.port(), 300, QStringLiteral("Connection timed out after 300 ms"), QStringLiteral("Error Sending Mail")},
    };
    for (const Case &c : cases) {
        form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(c.port));
        answers.boxes.clear();
        QStringList *status = nullptr;
        whenWindowShows([&](Temailreport *w) {
            status = recordStatus(w);
            // The limit is set on the client before Send, once per case.
            w->msSMTP1->setTimeoutMs(c.timeoutMs);
            w->mailto->setText(QStringLiteral("you@peer.test"));
            w->BitBtn1->click();
        });
        form->rankemailbtn->click();
        // Each failure ends the dialog, with one box titled after the program.
        QTRY_VERIFY(emailreport.isNull());
        ASSERT_EQ(answers.boxes.size(), 1) << c.box.toStdString();
        EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Vexlor"));
        EXPECT_TRUE(answers.boxes[0].text.contains(c.box)) << answers.boxes[0].text.toStdString();
        ASSERT_NE(status, nullptr);
        ASSERT_FALSE(status->isEmpty());
        // The text before the bar in the last entry is the status shown after the final event.
        EXPECT_EQ(status->last().section(QLatin1Char('|'), 0, 0), c.lastStatus);
        // None of the failures ever reports the mail as sent.
        EXPECT_FALSE(status->join(QLatin1Char(',')).contains(QStringLiteral("Mail Sent")));
        delete status;
    }
    // A refused recipient leaves the peer with no stored message.
    EXPECT_TRUE(receivedMessages(refusing).isEmpty());

    // An empty To box: the message, nothing sent, the dialog ends.
    form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
    answers.boxes.clear();
    // Send is clicked with the To box left empty.
    whenWindowShows([](Temailreport *w) { w->BitBtn1->click(); });
    form->rankemailbtn->click();
    QTRY_VERIFY(emailreport.isNull());
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You must specify an E-Mail Address to mail this report to.")});
}

TEST(AutoMail, SendmailWithoutTheWindow)
{
    TestBase base;
    TestPeer peer(QStringLiteral("smtpserver.py"));
    TestPeer refusing(QStringLiteral("smtpserver.py"), {QStringLiteral("--reject-data")});
    ASSERT_NE(peer.port(), 0);
    ASSERT_NE(refusing.port(), 0);
    DialogAnswerer answers;
    auto form = openForm();

    // Any of the four settings empty: the red warning, nothing else.
    for (QLineEdit *setting : {form->smtpserv, form->fromaddr, form->emailfrom, form->emailsubj}) {
        fillForm(*form);
        // The label gets known text and the default palette before each call, so the warning's
        // text and red colour come from this call.
        form->sitestosubmitl->setText(QStringLiteral("Sites to Submit:"));
        form->sitestosubmitl->setPalette(QPalette());
        setting->clear();
        form->sendmail();
        EXPECT_EQ(form->sitestosubmitl->text(), QStringLiteral("Cannot Auto-Mail - Settings not filled in"));
        EXPECT_EQ(form->sitestosubmitl->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_TRUE(emailreport.isNull());
    }
    EXPECT_TRUE(answers.boxes.isEmpty());

    // An empty contact address: the message box, nothing sent.
    fillForm(*form);
    form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    // The contact address on the Site Data page is emptied.
    form->email->clear();
    form->mailrankreport = true;
    form->sendmail();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You must specify an E-Mail Address to mail this report to.")});
    // sendmail selects the submission report before it checks the address, so the preset rank flag
    // is cleared even though nothing is sent.
    EXPECT_TRUE(form->mailsubmitreport);
    EXPECT_FALSE(form->mailrankreport);

    // Sent to the Site Data page's address, with the submission report.
    answers.boxes.clear();
    form->email->setText(QStringLiteral("owner@acme.example"));
    form->sendmail();
    // sendmail sends without ever showing the window.
    EXPECT_TRUE(emailreport.isNull());
    // QTRY_COMPARE waits, because the peer may record the message after sendmail returns.
    QTRY_COMPARE(receivedMessages(peer).size(), 1);
    const QJsonObject message = receivedMessages(peer).first();
    EXPECT_EQ(message.value(QStringLiteral("to")).toArray().toVariantList(),
              QVariantList{QStringLiteral("owner@acme.example")});
    const Received r = split(message);
    EXPECT_EQ(r.header(QStringLiteral("Subject")), QStringLiteral("Vexlor Report"));
    // With no custom message, body index 2 is the submission report's title.
    EXPECT_EQ(r.body.value(2), QStringLiteral("Acme Web & Co Site Submission Report"));
    EXPECT_TRUE(answers.boxes.isEmpty());

    // A server error leaves sendmail (the run ends on it), no box here.
    form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
    // A server error raises ESMTP out of sendmail instead of showing a box.
    try {
        form->sendmail();
        ADD_FAILURE() << "no error";
    } catch (const ESMTP &e) {
        EXPECT_EQ(e.message(), QStringLiteral("554 5.6.0 Message refused"));
    }
    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_TRUE(emailreport.isNull());
}

TEST(AutoMail, SkipOrCancelDuringTheMailStopsItAtOnce)
{
    TestBase base;
    DialogAnswerer answers;
    const QString makeSure = QStringLiteral("Make sure you have an internet connection established and then hit OK");
    const QString complete = QStringLiteral("Submission Complete.");
    const QString cancelling = QStringLiteral("Current submission run is being cancelled.  This may take a moment.");
    // Each way lists the boxes expected, in order, and the final status text.
    const struct {
        const char *name;
        bool cancel;
        QStringList boxes;
        QString status;
    } ways[] = {
        {"Skip", false, {makeSure, complete}, QStringLiteral("Complete")},
        {"Cancel", true, {makeSure, cancelling, complete}, QStringLiteral("Cancelled")},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // The recipient's reply never comes, and the client's time limit is
        // 60 s.
        TestPeer peer(QStringLiteral("smtpscript.py"), {QStringLiteral("--hold"), QStringLiteral("RCPT=forever")});
        ASSERT_NE(peer.port(), 0);
        auto form = openFormMailingTo(peer);
        form->email->setText(QStringLiteral("owner@acme.example"));
        // Only the mail step is switched on, so the run has nothing else to do.
        form->htmlcheck->setChecked(false);
        form->textcheck->setChecked(false);
        form->emailcheck->setChecked(true);
        // One site and no engine: the run goes straight to the site's mail.
        form->ListBox2->clear();
        form->ListBox3->clear();
        form->ListBox4->clear();
        form->ListBox4->addItem(QStringLiteral("http://www.acme.example/"));
        answers.boxes.clear();
        // A send that the button did not stop would end by the client's time
        // limit, with its error.
        QStringList errors;
        // At the hold the send is in progress and the window exists; its errors are recorded
        // before Cancel or Skip is pressed.
        whenPeerSays(peer, QStringLiteral("HOLD RCPT"), [&] {
            ASSERT_TRUE(emailreport);
            QObject::connect(emailreport->msSMTP1, &TmsSMTP::OnError, [&errors](const QString &e) { errors << e; });
            (way.cancel ? static_cast<QPushButton *>(form->BitBtn2) : form->skipbtn)->click();
        });
        // The click returns only after the run is over, with the button press handled inside it.
        form->BitBtn1->click(); // the whole run takes place inside
        EXPECT_FALSE(form->runUnderWay());
        EXPECT_EQ(errors, QStringList());
        // No error box: the mail ended quietly.
        EXPECT_EQ(answers.texts(), way.boxes);
        EXPECT_EQ(form->statusl->text(), way.status);
        // The client dropped the connection, and the peer stored no message.
        QTRY_VERIFY(peer.output().contains(QStringLiteral("CLOSED")));
        EXPECT_TRUE(receivedMessages(peer).isEmpty());
        EXPECT_TRUE(emailreport.isNull());
    }
}

// Each phase of the dialogue as a test of its own.
class AutoMailPhase : public testing::TestWithParam<const char *> {};

// The parameter names the point of the dialogue where the peer holds its reply, from the greeting
// to QUIT.
TEST_P(AutoMailPhase, ClosingTheMainWindowEndsTheProgramAtOnce)
{
    const char *phase = GetParam();
    TestBase base;
    DialogAnswerer answers;
    TestPeer peer(QStringLiteral("smtpscript.py"),
                  {QStringLiteral("--hold"), QString::fromLatin1(phase) + QStringLiteral("=forever")});
    ASSERT_NE(peer.port(), 0);
    // The form is released into a QPointer and deletes itself on close, so the pointer goes null
    // once the form is destroyed.
    QPointer<TForm1> form = openForm().release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    fillForm(*form);
    form->smtpserv->setText(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    form->email->setText(QStringLiteral("owner@acme.example"));

    bool returned = false;
    // sendmail runs from the event loop through runHandler, so the test's own QTRY loop drives it.
    // returned is set only if sendmail comes back normally.
    QTimer::singleShot(0, form, [&, f = form.data()] {
        runHandler([&] {
            f->sendmail();
            returned = true;
        });
    });
    // The held reply never comes: a send that the close did not stop would
    // end by the client's time limit, with its error.
    QStringList errors;
    // Copying the QPointer lets the close be skipped if the form is already gone.
    whenPeerSays(peer, QStringLiteral("HOLD ") + QString::fromLatin1(phase), [&, f = form] {
        ASSERT_TRUE(emailreport);
        QObject::connect(emailreport->msSMTP1, &TmsSMTP::OnError, [&errors](const QString &e) { errors << e; });
        if (f)
            f->close();
    });
    QTRY_VERIFY(form.isNull());
    // sendmail returned, rather than hanging until the client's time limit.
    EXPECT_TRUE(returned);
    EXPECT_EQ(errors, QStringList());
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('\n')).toStdString();
}

// Each instance is named after its phase.
INSTANTIATE_TEST_SUITE_P(EachPhase, AutoMailPhase,
                         testing::Values("greeting", "EHLO", "MAIL", "RCPT", "DATA", "TEXT", "QUIT"),
                         [](const testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

TEST(EmailReport, CloseDuringASendStopsItAndNothingGoesOut)
{
    TestBase base;
    // The recipient's reply never comes; the close comes while the client
    // waits for it.
    TestPeer peer(QStringLiteral("smtpscript.py"), {QStringLiteral("--hold"), QStringLiteral("RCPT=forever")});
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    auto form = openFormMailingTo(peer);
    using CloseWay = std::function<void(Temailreport *)>;
    const struct {
        const char *name;
        CloseWay close;
    } ways[] = {
        {"Close", [](Temailreport *w) { w->BitBtn2->click(); }},
        {"Escape", [](Temailreport *w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close box", [](Temailreport *w) { w->MarsCaption1->button(TitleButton::Close)->click(); }},
    };
    // All three ways use one peer, one session each, so the nth hold and the nth closed connection
    // belong to the current way.
    int sessions = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ++sessions;
        bool hidden = false;
        // A send that the close did not stop would end by the client's time
        // limit, with its error.
        QStringList errors;
        whenWindowShows([&](Temailreport *w) {
            QObject::connect(w->msSMTP1, &TmsSMTP::OnError, [&errors](const QString &e) { errors << e; });
            whenPeerSays(
                peer, QStringLiteral("HOLD RCPT"),
                [&, w = QPointer<Temailreport>(w)] {
                    way.close(w);
                    hidden = w && !w->isVisible();
                },
                sessions);
            w->mailto->setText(QStringLiteral("you@peer.test"));
            w->BitBtn1->click();
        });
        form->rankemailbtn->click();
        // The window hid at once on the close, during the held send.
        EXPECT_TRUE(hidden);
        EXPECT_EQ(errors, QStringList());
        EXPECT_TRUE(emailreport.isNull());
        EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('\n')).toStdString();
        // The client has dropped the connection, so no mail can go out.
        QTRY_COMPARE(peer.output().count(QStringLiteral("CLOSED")), sessions);
        EXPECT_TRUE(receivedMessages(peer).isEmpty());
    }
}

TEST(EmailReport, ASecondSendDuringASendDoesNothing)
{
    TestBase base;
    // The recipient's reply is held until the second Send has been tried.
    TestPeer peer(QStringLiteral("smtpscript.py"), {QStringLiteral("--hold"), QStringLiteral("RCPT=release")});
    ASSERT_NE(peer.port(), 0);
    DialogAnswerer answers;
    auto form = openFormMailingTo(peer);
    bool stillShown = false;
    whenWindowShows([&](Temailreport *w) {
        whenPeerSays(peer, QStringLiteral("HOLD RCPT"), [&, w = QPointer<Temailreport>(w)] {
            // A second Send is clicked while the first is waiting. stillShown requires the window
            // to be still visible and the client still busy; the release then lets the first send
            // finish.
            w->BitBtn1->click();
            stillShown = w && w->isVisible() && w->msSMTP1->busy();
            releaseHeld(peer);
        });
        w->mailto->setText(QStringLiteral("you@peer.test"));
        w->BitBtn1->click();
    });
    form->rankemailbtn->click();
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(emailreport.isNull());
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.texts().join(QLatin1Char('\n')).toStdString();
    // Exactly one message arrives, from the first Send.
    QTRY_COMPARE(receivedMessages(peer).size(), 1);
}

TEST(MailMessage, HeadersFollowTheMessageFormat)
{
    TmsMessage m;
    m.setSenderAddress(QStringLiteral("me@acme.example"));
    // The sender name and the subject each hold a CR LF followed by header-like text.
    m.setSenderName(QStringLiteral("Zoë\r\nBcc: evil@x"));
    m.addRecipient(QStringLiteral("you@peer.test"));
    // The 312-character subject is stored cut down to MaxFieldLength.
    m.setSubject(QStringLiteral("Line\r\nBcc: evil@x ") + QString(300, QLatin1Char('s')));
    m.setBody({QStringLiteral("Grüße"), QStringLiteral(".")});
    const QString text = QString::fromLatin1(m.text());
    const qsizetype gap = text.indexOf(QStringLiteral("\r\n\r\n"));
    const QString head = text.left(gap);
    // No header line starts where a value held a line break.
    for (const QString &line : head.split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.startsWith(QStringLiteral("Bcc"))) << line.toStdString();
    EXPECT_EQ(m.Subject().size(), TmsMessage::MaxFieldLength);
    // The non-ASCII sender name goes out as an encoded word.
    EXPECT_TRUE(head.contains(QStringLiteral("From: =?UTF-8?B?")));
    EXPECT_TRUE(head.contains(QStringLiteral("Content-Transfer-Encoding: quoted-printable")));
    // Quoted-printable writes each UTF-8 byte as =XX, so ü, two bytes, becomes =C3=BC; the dot
    // line is kept.
    EXPECT_TRUE(text.mid(gap + 4).startsWith(QStringLiteral("Gr=C3=BC=C3=9Fe\r\n.\r\n")));
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 998);

    // A server text that is no host name is refused before connecting.
    TmsSMTP smtp;
    smtp.setMailMessage(&m);
    // A server text with a path part is not a host name; SendMail throws before connecting.
    smtp.setServer(QStringLiteral("mail.example/path"));
    EXPECT_THROW(smtp.SendMail(), ESMTP);
    m.clearRecipients();
    // The recipient holds a line break and a second command. With nothing listening on the port,
    // the error must name the line break, so the address is checked before any connection is
    // tried.
    m.addRecipient(QStringLiteral("you@peer.test\r\nRCPT TO:<other@x>"));
    smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(freePort()));
    try {
        smtp.SendMail();
        ADD_FAILURE() << "no error";
    } catch (const ESMTP &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("line break"))) << e.message().toStdString();
    }
}

TEST(MailMessage, HeaderLinesKeepTheirLengthAndReadAsTyped)
{
    QString words;
    // Forty "wordN " pieces make a long subject with blanks, which forces folding.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    QString faces;
    // Each face is one character of four UTF-8 bytes and two UTF-16 units, so the string has 254
    // units.
    for (int i = 0; i < 127; ++i)
        faces += QStringLiteral("\U0001F600");
    const struct {
        const char *name;
        QString subject;
        QString senderName;
        bool encoded; // the subject as encoded words
    } cases[] = {
        {"short, plain", QStringLiteral("Vexlor Report"), QStringLiteral("Vexlor by Zentrova"), false},
        {"short, not ASCII", QStringLiteral("Rapport f\u00FCr Acme"), QStringLiteral("Zo\u00EB"), true},
        {"empty", QString(), QString(), false},
        {"long, plain, with blanks", words, words, false},
        {"one long word", QString(255, QLatin1Char('s')), QString(255, QLatin1Char('n')), true},
        {"long, not ASCII", QString(255, QChar(0xFC)), QString(255, QChar(0xE9)), true},
        {"characters of four bytes", faces, faces, true},
        {"leading and trailing blanks", QStringLiteral("  two  blanks  ") + words, QStringLiteral(" Ann Lee "),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TmsMessage m;
        m.setSenderAddress(QStringLiteral("me@acme.example"));
        m.setSenderName(c.senderName);
        m.addRecipient(QStringLiteral("you@peer.test"));
        m.setSubject(c.subject);
        const QByteArray text = m.text();
        const QByteArray head = text.left(text.indexOf("\r\n\r\n"));
        for (const QByteArray &line : head.split('\n')) {
            // Lines are split at LF and the trailing CR removed.
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            // A blank line inside the header block would end it early.
            EXPECT_FALSE(l.trimmed().isEmpty()) << "a blank header line";
            // Each line is either a header or a continuation that starts with a blank.
            EXPECT_TRUE(l.contains(':') || l.startsWith(' ')) << l.toStdString();
            EXPECT_LE(l.size(), l.contains("=?") ? 76 : 78) << l.toStdString();
            for (const QByteArray &word : l.split(' ')) {
                if (word.startsWith("=?")) {
                    // An encoded word may be at most 75 characters.
                    EXPECT_LE(word.size(), 75) << word.toStdString();
                }
            }
        }
        // A message object is built by hand, so split can read the generated text.
        Received r = split(QJsonObject{{QStringLiteral("data"), QString::fromLatin1(text)}});
        const QString subject = r.header(QStringLiteral("Subject"));
        EXPECT_EQ(subject.contains(QStringLiteral("=?UTF-8?B?")), c.encoded) << subject.toStdString();
        // The comparison is with the stored subject, which may be shorter than the text given.
        EXPECT_EQ(decodeWords(subject), m.Subject());
        const QString from = r.header(QStringLiteral("From"));
        const QString name = m.Sender().Name;
        if (name.isEmpty()) {
            EXPECT_EQ(from, QStringLiteral("<me@acme.example>"));
        } else {
            ASSERT_TRUE(from.endsWith(QStringLiteral(" <me@acme.example>"))) << from.toStdString();
            QString shown = decodeWords(from.chopped(18));
            // Quotes around the shown name are removed before the comparison.
            if (shown.startsWith(QLatin1Char('"')))
                shown = shown.mid(1, shown.size() - 2);
            EXPECT_EQ(shown, name);
        }
    }
}
