#pragma once
// The mail client: a plain-text message (TmsMessage) sent over SMTP
// (TmsSMTP) on Qt's sockets. Every wait (the connection, each reply, the
// message text going out) runs a local QEventLoop, woken by the socket and
// the time-out timer, so window events run meanwhile.
//
// Plain SMTP as mail servers on port 25 take it from their users: EHLO (or
// HELO when the server refuses EHLO), MAIL FROM, one RCPT TO per recipient,
// DATA, QUIT; no STARTTLS and no login. The client greets with the machine's
// name when it is fully qualified, else with the connection's local address
// as an address literal ("[127.0.0.1]", "[IPv6:::1]"), as strict servers
// demand. Addresses outside ASCII go out only to a server that offers
// SMTPUTF8. Every message goes over a connection of its own, closed with QUIT
// once the server has taken the message. Replies may span several lines
// ("250-..." up to "250 ..."); each is read within the time limit and the
// limits on its size, and a reply that comes before its command is a
// protocol error.
//
// The message follows the Internet message format: Date, From (the sender's
// name and address), To, Subject, Message-ID, MIME-Version and a text/plain
// body in UTF-8. A name or subject that is not plain ASCII is written as
// encoded words; header lines are folded at blanks to 78 characters (76 where
// they hold encoded words); line breaks never reach a header value; lines of
// the body that start with "." are sent doubled, so the server keeps them as
// typed. A long text is composed and sent in bounded pieces, with window
// events running between them.
#include "platform/base/exceptions.h"
#include "platform/base/loopwait.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QHostAddress;
class QTcpSocket;

// A failed send: the server's reply line when it refused a step, else the
// client's own text (a network error, a time-out, an abort).
class ESMTP : public Exception {
public:
    using Exception::Exception;
};

struct TMailAddress {
    QString Address;
    QString Name;
};

class TmsMessage : public QObject {
    Q_OBJECT
public:
    // The subject and the sender's name hold at most this many characters;
    // a longer text is cut. Addresses are kept whole (SendMail refuses one
    // that is too long).
    static constexpr int MaxFieldLength = 255;

    explicit TmsMessage(QObject *parent = nullptr);

    QString ContentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QString Subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject.left(MaxFieldLength); }
    TMailAddress Sender() const { return m_sender; }
    void setSenderAddress(const QString &address) { m_sender.Address = address; }
    void setSenderName(const QString &name) { m_sender.Name = name.left(MaxFieldLength); }
    QList<TMailAddress> Recipients() const { return m_recipients; }
    void clearRecipients() { m_recipients.clear(); }
    void addRecipient(const QString &address, const QString &name = QString());
    QStringList Body() const { return m_body; }
    void setBody(const QStringList &lines) { m_body = lines; }

    // The message as it goes to the server (before dot doubling): headers,
    // an empty line and the body, every line ended by CR LF.
    QByteArray text(const QDateTime &date = QDateTime::currentDateTime()) const;

private:
    QString m_contentType = QStringLiteral("text/plain");
    QString m_subject;
    TMailAddress m_sender;
    QList<TMailAddress> m_recipients;
    QStringList m_body;
};

class TmsSMTP : public QObject {
    Q_OBJECT
public:
    // Limits of a reply the client reads; past one, the send fails. A line's
    // limit does not count its CR LF.
    static constexpr qsizetype MaxReplyLineBytes = 8 * 1024;
    static constexpr int MaxReplyLines = 1000;
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;
    // The longest address a command may carry (in UTF-8).
    static constexpr qsizetype MaxAddressBytes = 254;

    explicit TmsSMTP(QObject *parent = nullptr);
    ~TmsSMTP() override;

    // The mail server: a host name or address, optionally ":" and a port
    // (IPv6 addresses in brackets); without a port, Port applies.
    QString Server() const { return m_server; }
    void setServer(const QString &server) { m_server = server; }
    int Port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    TmsMessage *MailMessage() const { return m_message; }
    void setMailMessage(TmsMessage *message) { m_message = message; }
    // Time allowed for the connection (up to the server's greeting) and for
    // each reply, in milliseconds; 60 s by default; 0 or less waits without
    // limit. A limit set during a wait counts from then on.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);

    // Sends MailMessage: connects, hands over sender, recipients and text
    // and closes the connection, all inside the call, letting window events
    // run meanwhile. Returns once the server has taken the message and the
    // connection is closed; raises ESMTP otherwise. Addresses holding "<",
    // ">", ",", blanks or control characters, or longer than
    // MaxAddressBytes, are refused before connecting; addresses outside
    // ASCII once the server's EHLO reply shows that it does not take them.
    void SendMail();
    // Ends a send under way from a handler run inside it: the connection is
    // dropped at once, and SendMail raises ESMTP "Sending aborted" without
    // further events once the handler has returned.
    void Abort();
    bool busy() const { return m_busy; }

    // The name the client greets a server with (EHLO, HELO): hostName when
    // it is a fully qualified domain name, else localAddress as an address
    // literal.
    static QByteArray greetingName(const QString &hostName, const QHostAddress &localAddress);

signals:
    // In this order during a send that succeeds (OnProgress several times):
    void OnOpen();     // the connection is being opened
    void OnPrepare();  // the server has greeted; the message is being prepared
    void OnSending();  // sender and recipients are being handed over
    // Part of the text has gone out: the percentage so far; 0 once it is all out.
    void OnProgress(int percent);
    void OnMailSent(); // the server has taken the message
    void OnClosing();  // the connection is being closed
    void OnClosed();   // the connection is closed
    // Failures, each just before SendMail raises:
    void OnAddressRejected(const QString &address, const QString &reply);
    void OnError(const QString &text); // a network error or a time-out

private:
    struct Reply {
        int code = 0;
        QString text;            // the last line, fit for a message
        QList<QByteArray> lines; // each line's text after its code
    };

    void exchange(const QString &host, int port, const TMailAddress &sender, const QList<TMailAddress> &recipients);
    void connectToServer(const QString &host, int port);
    Reply command(const QByteArray &line);
    Reply readReply();
    bool takeLine(QByteArray &line);
    void checkInStep();
    QList<QByteArray> composeText();
    void sendText(QList<QByteArray> pieces);
    void quit();
    void sayQuit();
    [[noreturn]] void refused(const Reply &reply);
    void wait();
    void checkWaitState();
    void startReplyTimer();
    void wake();
    void finish();
    bool connected() const;
    QString timeoutText() const;
    // After emitting an event: raises when its handler destroyed the client
    // or aborted the send.
    static void afterEvent(const QPointer<TmsSMTP> &self);

    QString m_server;
    int m_port = 25;
    TmsMessage *m_message = nullptr;
    int m_timeoutMs = 60000;

    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_replyTimer;
    QTimer m_stepTimer; // lets window events run between pieces of work
    LoopWait m_wait;
    qint64 m_written = 0;     // bytes of the current send the socket wrote
    bool m_busy = false;
    bool m_greeted = false;
    bool m_expired = false;
    bool m_aborted = false;
};
