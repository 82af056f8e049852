#pragma once
// The mail client: a plain-text message (TmsMessage) sent over SMTP
// (TmsSMTP) through libcurl, driven by the Qt event loop (CurlDriver).
//
// Plain SMTP as mail servers on port 25 take it from their users: EHLO (or
// HELO), MAIL FROM, one RCPT TO per recipient, DATA, QUIT; no STARTTLS and
// no login. Every message goes over a connection of its own, closed with
// QUIT once the server has taken the message.
//
// The message follows the Internet message format: Date, From (the sender's
// name and address), To, Subject, Message-ID, MIME-Version and a text/plain
// body in UTF-8. A name or subject that is not plain ASCII is written as
// encoded words; line breaks never reach a header value; lines of the body
// that start with "." are sent doubled, so the server keeps them as typed.
#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

class CurlDriver;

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
    // The subject and the sender's name and address hold at most this many
    // characters; a longer text is cut.
    static constexpr int MaxFieldLength = 255;

    explicit TmsMessage(QObject *parent = nullptr);

    QString ContentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QString Subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject.left(MaxFieldLength); }
    TMailAddress Sender() const { return m_sender; }
    void setSenderAddress(const QString &address) { m_sender.Address = address.left(MaxFieldLength); }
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
    // Setting it to true makes sure the network library is initialised.
    bool WinsockLoaded() const { return m_winsockLoaded; }
    void setWinsockLoaded(bool loaded);
    // Time allowed for the connection (up to the server's greeting) and for
    // each reply, in milliseconds; 60 s by default.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Sends MailMessage: connects, hands over sender, recipients and text
    // and closes the connection, all inside the call, letting window events
    // run meanwhile. Returns once the server has taken the message and the
    // connection is closed; raises ESMTP otherwise.
    void SendMail();
    // Ends a send under way from a handler run inside it; SendMail then
    // raises ESMTP "Sending aborted" without further events.
    void Abort();
    bool busy() const { return m_busy; }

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
    enum class Event { Prepare, Sending, Progress, MailSent, Closing };
    struct Queued {
        Event event;
        int percent = 0;
    };
    friend struct TmsSMTPGlue; // libcurl's callbacks

    // Emits the queued events; false when a handler destroyed this client.
    bool deliver();
    QString timeoutText() const;

    QString m_server;
    int m_port = 25;
    TmsMessage *m_message = nullptr;
    bool m_winsockLoaded = false;
    int m_timeoutMs = 60000;

    std::unique_ptr<CurlDriver> m_driver;
    QTimer m_watchdog;
    bool m_busy = false;
    bool m_timedOut = false;
    bool m_aborted = false;
    // The transfer under way, as libcurl's callbacks record it.
    QByteArray m_text;
    qsizetype m_sent = 0;
    bool m_greeted = false;
    bool m_textDone = false;
    QByteArray m_lastCommand;
    QByteArray m_failReply;   // the first reply that refused a step
    QByteArray m_failCommand; // the command it answered
    QByteArray m_partialReply;
    std::deque<Queued> m_events;
    std::vector<char> m_errorBuffer;
};
