// The mail client: handlers that destroy the client while it sends, the
// greeting name a strict server takes, addresses outside ASCII (against the
// recording SMTP peer); waits that let window events run, time-outs,
// refused and overlong addresses, hostile, split and out-of-step replies and
// a large text (against the scripted SMTP peer).
#include "platform/base/smtp.h"
#include "tests/support/mailrecord.h"
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"
#include "tests/support/qtry.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <functional>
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
    // Each handler appends to the list by reference, so the list must outlive every send of the
    // client it is connected to.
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
    // Tests change the message after this call, for example setting a new body or recipient, and
    // expect the changes to be sent. So the client reads the message when SendMail runs.
    fill(message);
    // The server is given as "host:port" text, here the loopback address and the peer's port.
    smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    smtp.setMailMessage(&message);
}

// The scripted peer's argument that replaces the reply of a phase.
QStringList replyArgs(const char *phase, const QString &reply)
{
    // The reply is JSON-encoded as a one-element array and the brackets are cut off, leaving a
    // quoted JSON string. For example "250 ok" becomes ["250 ok"], then "250 ok" with its quotes,
    // and the argument RCPT="250 ok". Control characters travel as JSON escapes.
    const QByteArray json = QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact);
    return {QStringLiteral("--reply"), QString::fromLatin1(phase) + QLatin1Char('=') + json.mid(1, json.size() - 2)};
}

// A 5-ms timer standing for the window's events: counts its ticks and runs
// `onTick` at each.
class Ticks {
public:
    // The timer fires only while an event loop runs. During SendMail that means only while the
    // client's waits let events through, so a rising count shows they did.
    explicit Ticks(std::function<void()> onTick = {}) : m_onTick(std::move(onTick))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_count;
            if (m_onTick)
                m_onTick();
        });
        m_timer.start(5);
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
    int m_count = 0;
};

// Releases the peer once it has printed `line` and window events have run
// `ticks` times since: the client's wait lets them run meanwhile. Returns
// whether it did.
class ReleaseAfterTicks {
public:
    // Waits until the peer's output holds the line, notes the tick count then, and releases the
    // held reply once enough further ticks have passed. For example, seen at tick 12 with ticks 10
    // means release at tick 22.
    ReleaseAfterTicks(TestPeer &peer, const QString &line, int ticks = 10)
        : m_ticks([this, &peer, line, ticks] {
              // After the release, later ticks return at once, so releaseHeld is called no more
              // than once.
              if (m_released)
                  return;
              if (m_seenAt < 0) {
                  if (peer.output().contains(line))
                      m_seenAt = m_ticks.count();
                  return;
              }
              if (m_ticks.count() - m_seenAt >= ticks) {
                  m_released = true;
                  releaseHeld(peer);
              }
          })
    {
    }
    bool released() const { return m_released; }

private:
    int m_seenAt = -1;
    bool m_released = false;
    // Declared after the two fields the callback reads, so they are initialised before this
    // member's constructor starts the timer.
    Ticks m_ticks;
};

// SendMail reports a failure by throwing ESMTP. This turns that into its message and a normal
// return into "no error". Any other exception passes through.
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

// A handler of each signal deletes the client in the middle of SendMail. SendMail must end with
// "Sending aborted", and no further signal may reach the handler.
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
        // The event order of a normal send: progress reports "100" and then "0" between "sending"
        // and "sent".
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
        // A new client per signal, held by a QPointer so the test can see that the handler's
        // delete happened.
        QPointer<TmsSMTP> smtp = new TmsSMTP;
        smtp->setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        smtp->setMailMessage(&message);
        int calls = 0;
        // The QPointer is captured by value. The handler deletes through it, and a second call
        // would show up in the count.
        QObject::connect(smtp, e.signal, [smtp, &calls] {
            ++calls;
            delete smtp.data();
        });
        // The client is dereferenced before SendMail starts. The deletion happens inside it,
        // during the signal.
        EXPECT_EQ(failureOf(*smtp), QStringLiteral("Sending aborted"));
        EXPECT_EQ(calls, 1);
        // The QPointer has become null, so the object really was destroyed during the send.
        EXPECT_TRUE(smtp.isNull());
    }
    // The same from a progress report.
    QPointer<TmsSMTP> smtp = new TmsSMTP;
    smtp->setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    smtp->setMailMessage(&message);
    int calls = 0;
    // The same deletion, this time from the first progress report, while the text is going out.
    QObject::connect(smtp, &TmsSMTP::OnProgress, [smtp, &calls] {
        ++calls;
        delete smtp.data();
    });
    EXPECT_EQ(failureOf(*smtp), QStringLiteral("Sending aborted"));
    EXPECT_EQ(calls, 1);
}

TEST(MailClient, AServerThatRefusesEhloIsGreetedWithHelo)
{
    // The peer rejects EHLO. The client must still deliver, greeting with HELO, with the same
    // events as a normal send.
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
    // The peer holds the reply of each phase until window events have run
    // ten times during the hold. A body line that starts with "." is sent
    // doubled whatever the server delays; the message goes out as soon as
    // the held reply comes.
    for (const char *phase : {"greeting", "EHLO", "MAIL", "RCPT", "DATA", "TEXT", "QUIT"}) {
        SCOPED_TRACE(phase);
        // Only the named phase's reply is held. The peer prints "HOLD <phase>" and waits to be
        // released.
        TestPeer server(QStringLiteral("smtpscript.py"),
                        {QStringLiteral("--hold"), QString::fromLatin1(phase) + QStringLiteral("=release")});
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        // In SMTP a line holding only "." ends the text. Finding "last" after it in the recorded
        // data shows that the lone dot did not end the text early.
        message.setBody({QStringLiteral("line one"), QStringLiteral(".hidden"), QStringLiteral("."),
                         QStringLiteral("last")});
        QStringList events;
        noteEvents(smtp, events);
        // Built before SendMail, so its timer ticks during the client's wait for the held reply.
        const ReleaseAfterTicks user(server, QStringLiteral("HOLD ") + QString::fromLatin1(phase));
        EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
        // A release proves that ten rounds of events ran while the client was waiting.
        EXPECT_TRUE(user.released());
        EXPECT_EQ(events, QStringList({"prepare", "sending", "100", "0", "sent", "closing", "closed"}));
        const QList<QJsonObject> messages = receivedMessages(server);
        ASSERT_EQ(messages.size(), 1);
        // The blank line (CR LF CR LF) separates the headers from the body. Each body line follows
        // with its own CR LF.
        EXPECT_TRUE(messages[0].value(QStringLiteral("data")).toString().endsWith(
            QStringLiteral("\r\n\r\nline one\r\n.hidden\r\n.\r\nlast\r\n")));
    }
}

TEST(MailClient, EachBodyLineEndsWithItsOwnLineBreak)
{
    // Breaks inside a line are CR LF, CR or LF; a line that ends in CR and
    // a next line that starts with LF still make two breaks beside the
    // lines' own.
    TestPeer server(QStringLiteral("smtpserver.py"));
    ASSERT_NE(server.port(), 0);
    TmsMessage message;
    TmsSMTP smtp;
    aim(smtp, message, server);
    // Worked case: "a\r" gives a, the CR as CR LF, then the line's own CR LF. "\nb" adds the LF as
    // CR LF before b. That makes three breaks between a and b, and a CR at the end of one line
    // never merges with an LF at the start of the next.
    message.setBody({QStringLiteral("a\r"), QStringLiteral("\nb"), QStringLiteral("c\r\nd\re\nf")});
    EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
    const QList<QJsonObject> messages = receivedMessages(server);
    ASSERT_EQ(messages.size(), 1);
    const QString data = messages[0].value(QStringLiteral("data")).toString();
    EXPECT_TRUE(data.endsWith(QStringLiteral("\r\n\r\na\r\n\r\n\r\nb\r\nc\r\nd\r\ne\r\nf\r\n")))
        << data.toStdString();
}

TEST(MailClient, AServerSilentInAPhaseTimesOut)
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
        // The short limit only once the peer holds the phase's reply: the
        // replies before it keep the client's own limit, however busy the
        // machine.
        const Ticks shorten([&server, &smtp, hold = QStringLiteral("HOLD ") + QString::fromLatin1(c.phase)] {
            // The guard stops the limit being set again on every tick once it is 400.
            if (smtp.timeoutMs() != 400 && server.output().contains(hold))
                smtp.setTimeoutMs(400);
        });
        QStringList events;
        noteEvents(smtp, events);
        QElapsedTimer took;
        took.start();
        const QString failure = failureOf(smtp);
        EXPECT_EQ(failure, QString::fromLatin1(c.failure));
        EXPECT_EQ(events.last(), QStringLiteral("error ") + failure);
        EXPECT_FALSE(events.contains(QStringLiteral("sent")));
        // A lower bound with some slack below the 400 ms limit, to show that the wait really
        // lasted until the limit.
        EXPECT_GE(took.elapsed(), 350);
        // After the failure the client is no longer busy.
        EXPECT_FALSE(smtp.busy());
        EXPECT_TRUE(receivedMessages(server).isEmpty());
    }
}

TEST(MailClient, AddressesThatWouldEndOrAddAnAddressAreRefusedBeforeConnecting)
{
    // A server that would take anything: nothing may reach it.
    TestPeer server(QStringLiteral("smtpscript.py"));
    ASSERT_NE(server.port(), 0);
    // %1 is the address as shown. Control characters are shown as spaces, so the quoted text stays
    // on one line.
    const QString refusal = QStringLiteral(
        "address \"%1\" cannot be used: a mail address holds no \"<\", \">\", \",\", blank, line break or "
        "other control character. Nothing was sent.");
    // Each case is tried as recipient and as sender. Tab, CR, LF, ESC and NUL each show as one
    // space, while a blank and a no-break space show as they are.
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
            // OnOpen never firing shows the address was refused before any connection was made.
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
    // An empty recipient gets its own message rather than the character refusal.
    message.addRecipient(QString());
    EXPECT_EQ(failureOf(smtp), QStringLiteral("The recipient's address is empty. Nothing was sent."));
    // The peer's output holds no "CLOSED" line, which the test takes as no connection having been
    // made during the whole test.
    EXPECT_FALSE(server.output().contains(QStringLiteral("CLOSED")));
}

TEST(MailClient, HostileRepliesEndWithAClearError)
{
    // 3,004 characters, of which the failure quotes only the first 200.
    const QString longText = QStringLiteral("550 ") + QString(3000, QLatin1Char('x'));
    QString manyBytes;
    // 700 lines of 106 bytes each (4 + 100 + CR LF) make 74,200 bytes. That is above the
    // 65,536-byte limit but well under the 1,000-line limit, so the byte check is the one that
    // ends it.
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
        // Ended by what the server sent, not by the time limit.
        EXPECT_EQ(failureOf(smtp), c.failure);
        // Only the RCPT refusal raises OnAddressRejected, with the recipient and the same cleaned
        // reply that becomes the failure.
        EXPECT_EQ(rejected, c.rejected ? QStringList({QStringLiteral("you@peer.test"), c.failure}) : QStringList());
        EXPECT_TRUE(receivedMessages(server).isEmpty());
    }
}

// greetingName uses the host name only when it is a fully qualified domain name. Otherwise it uses
// the local address as a literal.
TEST(MailClient, TheGreetingNameIsFullyQualifiedOrAnAddressLiteral)
{
    // 63 characters is the longest label that passes. The case with one more character falls back
    // to the literal.
    const QString label63 = QString(63, QLatin1Char('a'));
    const struct {
        QString host;
        const char *local;
        const char *greeting;
    } cases[] = {
        {QStringLiteral("vm"), "127.0.0.1", "[127.0.0.1]"},
        {QStringLiteral("vm.example.org"), "127.0.0.1", "vm.example.org"},
        {QStringLiteral("Build-7.Example.ORG"), "192.0.2.7", "Build-7.Example.ORG"},
        {label63 + QStringLiteral(".example"), "192.0.2.7", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example"},
        {QString(), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("localhost"), "::1", "[IPv6:::1]"},
        {QStringLiteral("vm"), "2001:DB8::1", "[IPv6:2001:db8::1]"},
        {QStringLiteral("vm"), "fe80::1%1", "[IPv6:fe80::1]"},
        {QStringLiteral("vm"), "::ffff:192.0.2.7", "[192.0.2.7]"},
        // Names that are not fully qualified domain names.
        {QStringLiteral("vm."), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("vm..example.org"), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("-vm.example.org"), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("vm-.example.org"), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("vm_1.example.org"), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("b\u00FCcher.example"), "192.0.2.7", "[192.0.2.7]"},
        {QStringLiteral("10.0.0.5"), "192.0.2.7", "[192.0.2.7]"},
        {label63 + QStringLiteral("a.example"), "192.0.2.7", "[192.0.2.7]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " " + c.local);
        // For IPv6 the literal gets the "IPv6:" prefix in lower case with the scope dropped, and
        // an IPv4-mapped address is shown as plain IPv4.
        EXPECT_EQ(TmsSMTP::greetingName(c.host, QHostAddress(QString::fromLatin1(c.local))), QByteArray(c.greeting));
    }

    // A server that refuses names that are not fully qualified takes this
    // machine's greeting, after EHLO and after HELO.
    const QByteArray expected = TmsSMTP::greetingName(QHostInfo::localHostName(), QHostAddress::LocalHost);
    for (const QStringList &args : {QStringList{QStringLiteral("--strict-helo")},
                                    QStringList{QStringLiteral("--strict-helo"), QStringLiteral("--reject-ehlo")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        TestPeer server(QStringLiteral("smtpserver.py"), args);
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
        EXPECT_EQ(receivedMessages(server).size(), 1);
        // The peer's output line shows the name the client greeted with, followed by a line end.
        EXPECT_TRUE(server.output().contains(QStringLiteral("HELO ") + QString::fromLatin1(expected) + QLatin1Char('\n')))
            << server.output().toStdString();
    }
}

TEST(MailClient, AddressesOutsideAsciiGoOutOnlyToAServerThatOffersSmtpUtf8)
{
    const QString wide = QStringLiteral("j\u00F6rg@b\u00FCcher.example");
    const QString refusal = QStringLiteral(
        "The mail server does not take addresses with characters outside ASCII (it offers no SMTPUTF8), so \"%1\" "
        "cannot be used. Nothing was sent.");
    const struct {
        const char *name;
        QStringList args;
        QString sender;
        QString recipient;
        QString failure; // "no error" when the mail goes out
    } cases[] = {
        {"sender, offered", {QStringLiteral("--smtputf8")}, wide, QStringLiteral("you@peer.test"),
         QStringLiteral("no error")},
        {"recipient, offered", {QStringLiteral("--smtputf8")}, QStringLiteral("me@acme.example"), wide,
         QStringLiteral("no error")},
        {"ASCII, offered", {QStringLiteral("--smtputf8")}, QStringLiteral("me@acme.example"),
         QStringLiteral("you@peer.test"), QStringLiteral("no error")},
        {"sender, not offered", {}, wide, QStringLiteral("you@peer.test"), refusal.arg(wide)},
        {"recipient, not offered", {}, QStringLiteral("me@acme.example"), wide, refusal.arg(wide)},
        {"HELO only", {QStringLiteral("--smtputf8"), QStringLiteral("--reject-ehlo")},
         QStringLiteral("me@acme.example"), wide, refusal.arg(wide)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestPeer server(QStringLiteral("smtpserver.py"), c.args);
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        message.setSenderAddress(c.sender);
        message.clearRecipients();
        message.addRecipient(c.recipient);
        QStringList events;
        noteEvents(smtp, events);
        EXPECT_EQ(failureOf(smtp), c.failure);
        const QList<QJsonObject> messages = receivedMessages(server);
        if (c.failure != QLatin1String("no error")) {
            // A refused address stops the send after "prepare" and before "sending". The server
            // receives nothing.
            EXPECT_EQ(events, QStringList({"prepare", QStringLiteral("error ") + c.failure}));
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].value(QStringLiteral("from")).toString(), c.sender);
        EXPECT_EQ(messages[0].value(QStringLiteral("to")).toArray().toVariantList(), QVariantList{c.recipient});
        // The Latin-1 and UTF-8 bytes of a text agree only when every character is ASCII. SMTPUTF8
        // must appear among the MAIL options exactly when they differ.
        const bool ascii = QString(c.sender + c.recipient).toLatin1() == (c.sender + c.recipient).toUtf8();
        EXPECT_EQ(messages[0].value(QStringLiteral("options")).toArray().toVariantList(),
                  ascii ? QVariantList() : QVariantList{QStringLiteral("SMTPUTF8")});
        // The headers carry the addresses as UTF-8.
        const QByteArray data = messages[0].value(QStringLiteral("data")).toString().toLatin1();
        EXPECT_TRUE(data.contains("<" + c.sender.toUtf8() + ">"));
        EXPECT_TRUE(data.contains("<" + c.recipient.toUtf8() + ">"));
    }
}

TEST(MailClient, AddressesLongerThanAPathAllowsAreRefusedWholeBeforeConnecting)
{
    TestPeer server(QStringLiteral("smtpserver.py"));
    ASSERT_NE(server.port(), 0);
    // Addresses of 254 bytes (the longest a path allows), 255 and 260 (in
    // 135 characters).
    const QString label = QString(60, QLatin1Char('d'));
    const QString fits = QStringLiteral("me@") + QStringList{label, label, label, label}.join(QLatin1Char('.'))
                         + QStringLiteral(".example");
    const QString over = QLatin1Char('x') + fits;
    const QString wideOver = QString(125, QChar(0xFC)) + QStringLiteral("@x.example");
    const QString huge = QString(100000 - 10, QLatin1Char('r')) + QStringLiteral("@x.example");
    // The message quotes only the first 60 characters of the address, followed by "...".
    const auto tooLong = [](const char *whose, const QString &address) {
        return QStringLiteral("The %1 address \"%2...\" is too long: a mail address holds at most 254 bytes. "
                              "Nothing was sent.")
            .arg(QString::fromLatin1(whose), address.left(60));
    };
    ASSERT_EQ(fits.toUtf8().size(), 254);
    ASSERT_EQ(wideOver.toUtf8().size(), 260);
    for (const QString &address : {fits, over, wideOver, huge}) {
        for (const bool asSender : {false, true}) {
            SCOPED_TRACE(std::to_string(address.size()) + (asSender ? " (sender)" : " (recipient)"));
            TmsMessage message;
            TmsSMTP smtp;
            aim(smtp, message, server);
            if (asSender) {
                message.setSenderAddress(address);
                // The message keeps an overlong address whole. It is refused only when sending.
                EXPECT_EQ(message.Sender().Address, address); // kept whole
            } else {
                message.clearRecipients();
                message.addRecipient(address);
            }
            bool opened = false;
            QObject::connect(&smtp, &TmsSMTP::OnOpen, [&opened] { opened = true; });
            const QString failure = failureOf(smtp);
            if (address == fits) {
                EXPECT_EQ(failure, QStringLiteral("no error"));
                continue;
            }
            EXPECT_EQ(failure, tooLong(asSender ? "sender's" : "recipient's", address));
            EXPECT_FALSE(opened);
        }
    }
    // The peer may finish recording after SendMail has returned, so this waits for both deliveries
    // of fits.
    QTRY_COMPARE(receivedMessages(server).size(), 2);
    const QList<QJsonObject> messages = receivedMessages(server);
    // The recipient case runs first, then the sender case, so the messages arrive in that order.
    EXPECT_EQ(messages[0].value(QStringLiteral("to")).toArray().toVariantList(), QVariantList{fits});
    EXPECT_EQ(messages[1].value(QStringLiteral("from")).toString(), fits);
}

TEST(MailClient, AReplyLineOfTheLimitIsTakenWhereverItsLineEndArrives)
{
    // The greeting as one line of 8,192 or 8,193 bytes before its CR LF,
    // sent whole or in two parts: the second part comes once the client has
    // read the first and window events have run ten times.
    const auto line = [](qsizetype bytes) { return QStringLiteral("220 ") + QString(bytes - 4, QLatin1Char('x')); };
    const QString tooLong = QStringLiteral("The mail server sent a reply line longer than 8192 bytes");
    const struct {
        const char *name;
        qsizetype bytes;
        // For the 8,192-byte line, a split of 8,193 sends the CR first and the LF later. A split
        // of 8,192 sends the whole CR LF later, and 8,191 holds back the last text byte too. The
        // limit counts the bytes before the line end, so 8,192 always passes and 8,193 always
        // fails.
        qsizetype split; // bytes of the first part; 0: not split
        QString failure;
    } cases[] = {
        {"8192, whole", 8192, 0, QStringLiteral("no error")},
        {"8192, LF later", 8192, 8193, QStringLiteral("no error")},
        {"8192, CR LF later", 8192, 8192, QStringLiteral("no error")},
        {"8192, last byte later", 8192, 8191, QStringLiteral("no error")},
        {"8193, whole", 8193, 0, tooLong},
        {"8193, LF later", 8193, 8194, tooLong},
        {"8193, CR LF later", 8193, 8193, tooLong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = replyArgs("greeting", line(c.bytes));
        if (c.split > 0)
            args << QStringLiteral("--split") << QStringLiteral("greeting=%1").arg(c.split);
        TestPeer server(QStringLiteral("smtpscript.py"), args);
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        const ReleaseAfterTicks user(server, QStringLiteral("SPLIT greeting"));
        EXPECT_EQ(failureOf(smtp), c.failure);
        // The release is checked only for the splits that succeed.
        if (c.split > 0 && c.failure == QLatin1String("no error")) {
            EXPECT_TRUE(user.released());
        }
        EXPECT_EQ(receivedMessages(server).size(), c.failure == QLatin1String("no error") ? 1 : 0);
    }
}

TEST(MailClient, AReplyBeforeItsCommandIsAProtocolError)
{
    const QString outOfStep = QStringLiteral(
        "The mail server sent \"%1\" before the command it would answer; the dialogue is out of step");
    const struct {
        const char *phase;
        QString reply;
        QString early;
    } cases[] = {
        {"greeting", QStringLiteral("220 peer.test ready\r\n250 ok"), QStringLiteral("250 ok")},
        {"EHLO", QStringLiteral("250-peer.test\r\n250 8BITMIME\r\n250 ok"), QStringLiteral("250 ok")},
        {"MAIL", QStringLiteral("250 OK\r\n250 ok"), QStringLiteral("250 ok")},
        {"RCPT", QStringLiteral("250 OK\r\n354 go ahead"), QStringLiteral("354 go ahead")},
        // Before the text goes out, the server cannot have taken it.
        {"DATA", QStringLiteral("354 go ahead\r\n250 taken\x1b"), QStringLiteral("250 taken ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        TestPeer server(QStringLiteral("smtpscript.py"), replyArgs(c.phase, c.reply));
        ASSERT_NE(server.port(), 0);
        TmsMessage message;
        TmsSMTP smtp;
        aim(smtp, message, server);
        QStringList events;
        noteEvents(smtp, events);
        const QString failure = outOfStep.arg(c.early);
        EXPECT_EQ(failureOf(smtp), failure);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), QStringLiteral("error ") + failure);
        EXPECT_FALSE(events.contains(QStringLiteral("sent")));
        EXPECT_TRUE(receivedMessages(server).isEmpty());
    }
}

TEST(MailClient, ATenMegabyteTextGoesOutWhileWindowEventsRun)
{
    // 10 MB of text outside ASCII (so every byte is encoded): a hundred
    // lines over and over, some that start with ".", one holding line
    // breaks of its own, and one long line.
    QStringList lines;
    for (int i = 0; i < 100; ++i) {
        QString line = i % 10 == 7 ? QStringLiteral(".") : QString();
        line += QStringLiteral("Engine %1: Gr\u00FC\u00DFe aus K\u00F6ln \u2013 submitted \U0001F600 ").arg(i);
        if (i == 3)
            line += QStringLiteral("\r\nbroken\rline\nhere");
        lines << line;
    }
    QStringList body;
    qsizetype size = 0;
    for (qsizetype i = 0; size < 10 * 1000 * 1000; ++i) {
        body << lines.at(i % lines.size());
        size += body.last().size();
        if (i == 5000) {
            body << QString(200000, QChar(0xE9));
            size += body.last().size();
        }
    }
    // With --digest the peer records the body's length and SHA-256 rather than the body itself.
    TestPeer server(QStringLiteral("smtpscript.py"), {QStringLiteral("--digest")});
    ASSERT_NE(server.port(), 0);
    TmsMessage message;
    TmsSMTP smtp;
    aim(smtp, message, server);
    message.setBody(body);
    // Window events between the recipients and the first piece of the text
    // going out (the composing), and while the text goes out.
    Ticks ticks;
    int atSending = -1;
    int atFirstProgress = -1;
    int atLastProgress = -1;
    QObject::connect(&smtp, &TmsSMTP::OnSending, [&] { atSending = ticks.count(); });
    QObject::connect(&smtp, &TmsSMTP::OnProgress, [&](int percent) {
        if (atFirstProgress < 0)
            atFirstProgress = ticks.count();
        if (percent == 0)
            atLastProgress = ticks.count();
    });
    EXPECT_EQ(failureOf(smtp), QStringLiteral("no error"));
    // At least three ticks, about 15 ms of event handling, must pass while the text is being
    // composed and again while it is sent.
    EXPECT_GE(atFirstProgress - atSending, 3);
    EXPECT_GE(atLastProgress - atFirstProgress, 3);

    QTRY_COMPARE(receivedMessages(server).size(), 1);
    const QJsonObject received = receivedMessages(server).first();
    // The text as typed, line breaks as LF.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype length = 0;
    QHash<QString, QByteArray> asBytes;
    // The expected digest is built from each line plus LF, with CR LF and lone CR turned into LF,
    // encoded as UTF-8. The bytes are cached per distinct line, since about a hundred distinct
    // lines repeat.
    for (const QString &line : body) {
        QByteArray &bytes = asBytes[line];
        if (bytes.isEmpty()) {
            QString text = line + QLatin1Char('\n');
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            bytes = text.toUtf8();
        }
        hash.addData(bytes);
        length += bytes.size();
    }
    // The length and hash from the peer must match this expected text exactly.
    EXPECT_EQ(received.value(QStringLiteral("body_length")).toInteger(), length);
    EXPECT_EQ(received.value(QStringLiteral("body_sha256")).toString(), QString::fromLatin1(hash.result().toHex()));
}
