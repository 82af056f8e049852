// The mail client: handlers that destroy the client while it sends (against
// the recording SMTP peer); waits that let window events run, time-outs,
// refused addresses and hostile replies (against the scripted SMTP peer).
#include "platform/base/smtp.h"
#include "tests/support/mailrecord.h"
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void fill(TmsMessage &m)
{
    m.setSenderAddress(QStringLiteral("me@acme.example"));
    m.setSenderName(QStringLiteral("Me"));
    m.addRecipient(QStringLiteral("you@peer.test"));
    m.setSubject(QStringLiteral("Report"));
    m.setBody({QStringLiteral("line one"), QStringLiteral("line two")});
}

// Notes the client's events in order: "prepare", "sending", progress values,
// "sent", "closing", "closed", "error <text>".
void noteEvents(TmsSMTP &smtp, QStringList &events)
{
    QObject::connect(&smtp, &TmsSMTP::OnPrepare, [&events] { events << QStringLiteral("prepare"); });
    QObject::connect(&smtp, &TmsSMTP::OnSending, [&events] { events << QStringLiteral("sending"); });
    QObject::connect(&smtp, &TmsSMTP::OnProgress, [&events](int p) { events << QString::number(p); });
    QObject::connect(&smtp, &TmsSMTP::OnMailSent, [&events] { events << QStringLiteral("sent"); });
    QObject::connect(&smtp, &TmsSMTP::OnClosing, [&events] { events << QStringLiteral("closing"); });
    QObject::connect(&smtp, &TmsSMTP::OnClosed, [&events] { events << QStringLiteral("closed"); });
    QObject::connect(&smtp, &TmsSMTP::OnError, [&events](const QString &t) { events << QStringLiteral("error ") + t; });
}

// Points the client at the peer, with the usual message.
void aim(TmsSMTP &smtp, TmsMessage &message, const TestPeer &server)
{
    fill(message);
    smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    smtp.setMailMessage(&message);
}

// The scripted peer's argument that replaces the reply of a phase.
QStringList replyArgs(const char *phase, const QString &reply)
{
    const QByteArray json = QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact);
    return {QStringLiteral("--reply"), QString::fromLatin1(phase) + QLatin1Char('=') + json.mid(1, json.size() - 2)};
}

// The longest time between two runs of a 5-ms timer while it exists: how
// long window events had to wait.
class EventGaps {
public:
    EventGaps()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
        });
        m_timer.start(5);
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

QString failureOf(TmsSMTP &smtp)
{
    try {
        smtp.SendMail();
    } catch (const ESMTP &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(MailClient, AHandlerMayDestroyTheClientWhileItSends)
{
    TestPeer server(QStringLiteral("smtpserver.py"));
    ASSERT_NE(server.port(), 0);
    TmsMessage message;
    fill(message);
    {
        // A send that goes through, for comparison: a message without a
        // line that starts with "." has all its events too.
        TmsSMTP smtp;
        smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        smtp.setMailMessage(&message);
        QStringList events;
        noteEvents(smtp, events);
        EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
        EXPECT_EQ(events, QStringList({"prepare", "sending", "100", "0", "sent", "closing", "closed"}));
    }
    using Signal = void (TmsSMTP::*)();
    const struct {
        const char *name;
        Signal signal;
    } events[] = {
        {"OnPrepare", &TmsSMTP::OnPrepare},
        {"OnSending", &TmsSMTP::OnSending},
        {"OnMailSent", &TmsSMTP::OnMailSent},
        {"OnClosing", &TmsSMTP::OnClosing},
    };
    for (const auto &e : events) {
        SCOPED_TRACE(e.name);
        QPointer<TmsSMTP> smtp = new TmsSMTP;
        smtp->setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        smtp->setMailMessage(&message);
        int calls = 0;
        QObject::connect(smtp, e.signal, [smtp, &calls] {
            ++calls;
            delete smtp.data();
        });
        EXPECT_EQ(failureOf(*smtp), QStringLiteral("Sending aborted"));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(smtp.isNull());
    }
    // The same from a progress report.
    QPointer<TmsSMTP> smtp = new TmsSMTP;
    smtp->setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    smtp->setMailMessage(&message);
    int calls = 0;
    QObject::connect(smtp, &TmsSMTP::OnProgress, [smtp, &calls] {
        ++calls;
        delete smtp.data();
    });
    EXPECT_EQ(failureOf(*smtp), QStringLiteral("Sending aborted"));
    EXPECT_EQ(calls, 1);
}

TEST(MailClient, AServerThatRefusesEhloIsGreetedWithHelo)
{
    TestPeer server(QStringLiteral("smtpserver.py"), {QStringLiteral("--reject-ehlo")});
    ASSERT_NE(server.port(), 0);
    TmsMessage message;
    TmsSMTP smtp;
    aim(smtp, message, server);
    QStringList events;
    noteEvents(smtp, events);
    EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
    EXPECT_EQ(events, QStringList({"prepare", "sending", "100", "0", "sent", "closing", "closed"}));
}

TEST(MailClient, WindowEventsRunWhileTheServerHoldsEachReply)
{
    // A body line that starts with "." is sent doubled whatever the server
    // delays; the message goes out as soon as the held reply comes.
    for (const char *phase : {"greeting", "EHLO", "MAIL", "RCPT", "DATA", "TEXT", "QUIT"}) {
        SCOPED_TRACE(phase);
        TestPeer server(QStringLiteral("smtpscript.py"),
                        {QStringLiteral("--hold"), QString::fromLatin1(phase) + QStringLiteral("=300")});
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        message.setBody({QStringLiteral("line one"), QStringLiteral(".hidden"), QStringLiteral("."),
                         QStringLiteral("last")});
        QStringList events;
        noteEvents(smtp, events);
        QElapsedTimer took;
        took.start();
        EventGaps gaps;
        EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
        EXPECT_LT(gaps.longestMs(), 100);
        EXPECT_GE(took.elapsed(), 250);
        EXPECT_LT(took.elapsed(), 3000);
        EXPECT_EQ(events, QStringList({"prepare", "sending", "100", "0", "sent", "closing", "closed"}));
        const QList<QJsonObject> messages = receivedMessages(server);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].value(QStringLiteral("data")).toString().endsWith(
            QStringLiteral("\r\n\r\nline one\r\n.hidden\r\n.\r\nlast\r\n")));
    }
}

TEST(MailClient, AServerSilentInAPhaseTimesOutAfterOneWait)
{
    const struct {
        const char *phase;
        const char *failure;
    } cases[] = {
        {"greeting", "Connection timed out after 400 ms"},
        {"EHLO", "No reply from the mail server within 400 ms"},
        {"RCPT", "No reply from the mail server within 400 ms"},
        {"TEXT", "No reply from the mail server within 400 ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        TestPeer server(QStringLiteral("smtpscript.py"),
                        {QStringLiteral("--hold"), QString::fromLatin1(c.phase) + QStringLiteral("=forever")});
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        smtp.setTimeoutMs(400);
        QStringList events;
        noteEvents(smtp, events);
        QElapsedTimer took;
        took.start();
        const QString failure = failureOf(smtp);
        EXPECT_EQ(failure, QString::fromLatin1(c.failure));
        EXPECT_EQ(events.last(), QStringLiteral("error ") + failure);
        EXPECT_FALSE(events.contains(QStringLiteral("sent")));
        // One wait, not one for the reply and another for QUIT.
        EXPECT_GE(took.elapsed(), 350);
        EXPECT_LT(took.elapsed(), 750);
        EXPECT_FALSE(smtp.busy());
        EXPECT_TRUE(receivedMessages(server).isEmpty());
    }
}

TEST(MailClient, AddressesThatWouldEndOrAddAnAddressAreRefusedBeforeConnecting)
{
    // A server that would take anything: nothing may reach it.
    TestPeer server(QStringLiteral("smtpscript.py"));
    ASSERT_NE(server.port(), 0);
    const QString refusal = QStringLiteral(
        "address \"%1\" cannot be used: a mail address holds no \"<\", \">\", \",\", blank, line break or "
        "other control character. Nothing was sent.");
    const struct {
        const char *name;
        QString address;
        QString shown; // as the message quotes it
    } cases[] = {
        {"two addresses", QStringLiteral("you@x>,<evil@y"), QStringLiteral("you@x>,<evil@y")},
        {"a parameter", QStringLiteral("you@x> NOTIFY=SUCCESS"), QStringLiteral("you@x> NOTIFY=SUCCESS")},
        {"a list", QStringLiteral("a@x,b@y"), QStringLiteral("a@x,b@y")},
        {"a blank", QStringLiteral("you @x"), QStringLiteral("you @x")},
        {"a no-break space", QStringLiteral("you\u00A0@x"), QStringLiteral("you\u00A0@x")},
        {"a tab", QStringLiteral("you\t@x"), QStringLiteral("you @x")},
        {"a line break", QStringLiteral("you@x\r\nRCPT TO:<evil@y>"), QStringLiteral("you@x  RCPT TO:<evil@y>")},
        {"an escape", QStringLiteral("you\x1b[2J@x"), QStringLiteral("you [2J@x")},
        {"a NUL", QStringLiteral("you@x") + QChar(0) + QStringLiteral("y"), QStringLiteral("you@x y")},
    };
    for (const auto &c : cases) {
        for (const bool asSender : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asSender ? " (sender)" : " (recipient)"));
            TmsMessage message;
            TmsSMTP smtp;
            aim(smtp, message, server);
            if (asSender) {
                message.setSenderAddress(c.address);
            } else {
                message.clearRecipients();
                message.addRecipient(c.address);
            }
            bool opened = false;
            QObject::connect(&smtp, &TmsSMTP::OnOpen, [&opened] { opened = true; });
            EXPECT_EQ(failureOf(smtp),
                      (asSender ? QStringLiteral("The sender's ") : QStringLiteral("The recipient's "))
                          + refusal.arg(c.shown));
            EXPECT_FALSE(opened);
        }
    }
    TmsMessage message;
    TmsSMTP smtp;
    aim(smtp, message, server);
    message.clearRecipients();
    message.addRecipient(QString());
    EXPECT_EQ(failureOf(smtp), QStringLiteral("The recipient's address is empty. Nothing was sent."));
    EXPECT_FALSE(server.output().contains(QStringLiteral("CLOSED")));
}

TEST(MailClient, HostileRepliesEndWithAClearError)
{
    const QString longText = QStringLiteral("550 ") + QString(3000, QLatin1Char('x'));
    QString manyBytes;
    for (int i = 0; i < 700; ++i)
        manyBytes += QStringLiteral("250-") + QString(100, QLatin1Char('y')) + QStringLiteral("\r\n");
    manyBytes += QStringLiteral("250 ok");
    const struct {
        const char *name;
        QStringList args;
        QString failure;
        bool rejected; // OnAddressRejected before the failure
    } cases[] = {
        {"control characters", replyArgs("RCPT", QStringLiteral("550 no\x1b[31m such\a user\r")),
         QStringLiteral("550 no [31m such  user"), true},
        {"a long text", replyArgs("MAIL", longText), longText.left(200), false},
        {"a refusal on several lines", replyArgs("DATA", QStringLiteral("554-first\r\n554 last")),
         QStringLiteral("554 last"), false},
        {"an endless reply", {QStringLiteral("--endless"), QStringLiteral("EHLO")},
         QStringLiteral("The mail server sent a reply of more than 1000 lines"), false},
        {"too many bytes", replyArgs("MAIL", manyBytes),
         QStringLiteral("The mail server sent a reply of more than 65536 bytes"), false},
        {"a line without end", replyArgs("greeting", QStringLiteral("220 ") + QString(20000, QLatin1Char('z'))),
         QStringLiteral("The mail server sent a reply line longer than 8192 bytes"), false},
        {"no SMTP", replyArgs("greeting", QStringLiteral("SSH-2.0-\x07OpenSSH")),
         QStringLiteral("The mail server sent a reply that is not SMTP: \"SSH-2.0- OpenSSH\""), false},
        {"a hang-up", replyArgs("RCPT", QString()), QStringLiteral("The mail server closed the connection"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestPeer server(QStringLiteral("smtpscript.py"), c.args);
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        QStringList rejected;
        QObject::connect(&smtp, &TmsSMTP::OnAddressRejected,
                         [&rejected](const QString &address, const QString &reply) { rejected << address << reply; });
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(failureOf(smtp), c.failure);
        EXPECT_LT(took.elapsed(), 3000);
        EXPECT_EQ(rejected, c.rejected ? QStringList({QStringLiteral("you@peer.test"), c.failure}) : QStringList());
        EXPECT_TRUE(receivedMessages(server).isEmpty());
    }
}
