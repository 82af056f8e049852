// The mail client: handlers that destroy the client while it sends (against
// the recording SMTP peer), and a server that falls silent after its
// greeting (a scripted server run by the client's own wait).
#include "platform/base/smtp.h"
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A mail server that greets and answers every command line with the reply
// its verb is given (250 when none is); an empty reply means silence.
class ScriptedServer {
public:
    std::map<QByteArray, QByteArray> replies;

    ScriptedServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }
    int port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            s->write("220 scripted ready\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                qsizetype end;
                while ((end = buffer->indexOf("\r\n")) >= 0) {
                    const QByteArray verb = buffer->left(4).toUpper();
                    buffer->remove(0, end + 2);
                    const auto it = replies.find(verb);
                    s->write(it == replies.end() ? QByteArray("250 ok\r\n") : it->second);
                }
            });
        }
    }

    QTcpServer m_server;
};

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
    fill(message);
    TmsSMTP smtp;
    smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    smtp.setMailMessage(&message);
    QStringList events;
    noteEvents(smtp, events);
    EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
    EXPECT_EQ(events, QStringList({"prepare", "sending", "100", "0", "sent", "closing", "closed"}));
}

TEST(MailClient, AServerSilentAfterTheGreetingTimesOut)
{
    // Silent after the command that the case names.
    const struct {
        const char *verb;
    } cases[] = {{"EHLO"}, {"RCPT"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verb);
        ScriptedServer server;
        server.replies[c.verb] = QByteArray();
        TmsMessage message;
        fill(message);
        TmsSMTP smtp;
        smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        smtp.setMailMessage(&message);
        smtp.setTimeoutMs(300);
        QStringList errors;
        bool sent = false;
        QObject::connect(&smtp, &TmsSMTP::OnError, [&errors](const QString &text) { errors << text; });
        QObject::connect(&smtp, &TmsSMTP::OnMailSent, [&sent] { sent = true; });
        QElapsedTimer took;
        took.start();
        const QString failure = failureOf(smtp);
        EXPECT_EQ(failure, QStringLiteral("No reply from the mail server within 300 ms"));
        EXPECT_EQ(errors, QStringList{failure});
        EXPECT_FALSE(sent);
        EXPECT_LT(took.elapsed(), 3000);
        EXPECT_FALSE(smtp.busy());
    }
}

