#include "platform/base/smtp.h"
#include "platform/base/hostport.h"
#include "platform/base/datetext.h"

#include "platform/base/escape.h"
#include "platform/base/textfile.h"

#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUuid>

namespace {

const QByteArray kCrLf("\r\n");
// The longest line the message format allows, without its CR LF.
constexpr qsizetype kMaxLineLength = 998;

bool isPrintableAscii(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    return true;
}

// Encoded words (base64, UTF-8) for a text that is not plain ASCII, each at
// most 75 characters long and never splitting a character; folded onto
// continuation lines.
QByteArray encodedWords(const QString &text)
{
    constexpr qsizetype kMaxBytes = 45; // 60 base64 characters
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + bytes.size() > kMaxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QList<QByteArray> encoded;
    for (const QByteArray &w : words)
        encoded << "=?UTF-8?B?" + w.toBase64() + "?=";
    return encoded.join("\r\n ");
}

// A header text (subject): as it is when plain ASCII, else encoded words.
QByteArray headerText(const QString &text)
{
    const QString line = oneLineText(text);
    return isPrintableAscii(line) ? line.toLatin1() : encodedWords(line);
}

// A display name: an atom sequence as it is, other ASCII quoted, anything
// else as encoded words.
QByteArray displayName(const QString &name)
{
    const QString line = oneLineText(name);
    if (!isPrintableAscii(line))
        return encodedWords(line);
    static const QString atext = QStringLiteral("!#$%&'*+-/=?^_`{|}~ ");
    bool plain = !line.trimmed().isEmpty();
    for (const QChar ch : line)
        if (!ch.isLetterOrNumber() && !atext.contains(ch))
            plain = false;
    if (plain)
        return line.toLatin1();
    QByteArray quoted = "\"";
    for (const QChar ch : line) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            quoted += '\\';
        quoted += char(ch.unicode());
    }
    return quoted + "\"";
}

QByteArray mailbox(const TMailAddress &a)
{
    const QByteArray address = "<" + oneLineText(a.Address).toUtf8() + ">";
    if (a.Name.isEmpty())
        return address;
    return displayName(a.Name) + " " + address;
}

// Quoted-printable lines (soft breaks keep each under 77 characters).
QByteArray quotedPrintable(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines) {
        QByteArray current;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray piece;
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, char(b));
            else
                piece = "=" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
            if (current.size() + piece.size() > 75) {
                out += current + "=" + kCrLf;
                current.clear();
            }
            current += piece;
        }
        out += current + kCrLf;
    }
    return out;
}

// The sender's domain for the message's identifier.
QByteArray idDomain(const QString &address)
{
    const QString domain = address.section(QLatin1Char('@'), -1);
    if (!address.contains(QLatin1Char('@')) || domain.isEmpty())
        return "localhost";
    for (const QChar ch : domain)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 0x80) && ch != QLatin1Char('.') && ch != QLatin1Char('-'))
            return "localhost";
    return domain.toLatin1();
}

// An address as it goes into MAIL FROM / RCPT TO and the headers: nothing
// that would end it or add another one ("<", ">", ","), no blanks and no
// control characters.
bool isMailAddressText(const QString &address)
{
    for (const QChar ch : address)
        if (ch == QLatin1Char('<') || ch == QLatin1Char('>') || ch == QLatin1Char(',') || ch.isSpace()
            || ch.category() == QChar::Other_Control)
            return false;
    return true;
}

QString addressRefusal(const QString &whose, const QString &address)
{
    return QStringLiteral("The %1 address \"%2\" cannot be used: a mail address holds no \"<\", \">\", \",\", "
                          "blank, line break or other control character. Nothing was sent.")
        .arg(whose, oneLineText(address, kMaxQuotedText));
}

// Lines of the text that start with "." are sent doubled, and a line
// holding a single "." ends the text.
QByteArray dataPayload(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}

// "ddd", "ddd text" or "ddd-text" (a line of a reply that goes on).
bool isReplyLine(const QByteArray &line)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    return line.size() == 3 || line[3] == ' ' || line[3] == '-';
}

// The name the client greets the server with: the machine's name when it is
// a plain host name, else the connection's local address as a literal.
QByteArray helloName(const QTcpSocket &socket)
{
    const QString name = QHostInfo::localHostName();
    bool plain = !name.isEmpty() && !name.startsWith(QLatin1Char('-')) && !name.startsWith(QLatin1Char('.'));
    for (const QChar ch : name)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 0x80) && ch != QLatin1Char('.') && ch != QLatin1Char('-'))
            plain = false;
    if (plain)
        return name.toLatin1();
    const QHostAddress local = socket.localAddress();
    if (local.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + local.toString().toLatin1() + "]";
    return "[" + local.toString().toLatin1() + "]";
}

// How a wait or a handler ended the send (never leaves SendMail).
struct SendFailure {
    QString text; // the client's own text: OnError, then ESMTP
};
struct SendAborted {};
struct ClientDestroyed {};

const QString kAbortedText = QStringLiteral("Sending aborted");

} // namespace

// ---------------------------------------------------------------------------

TmsMessage::TmsMessage(QObject *parent) : QObject(parent) {}

void TmsMessage::addRecipient(const QString &address, const QString &name)
{
    m_recipients.append(TMailAddress{address, name});
}

QByteArray TmsMessage::text(const QDateTime &date) const
{
    QList<QByteArray> bodyLines;
    bool plain = true;
    for (const QString &line : m_body) {
        // A line never holds a line break of its own.
        for (const QString &piece : line.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            const QByteArray bytes = piece.toUtf8();
            if (bytes.size() > kMaxLineLength)
                plain = false;
            for (const char c : bytes)
                if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
                    plain = false;
            bodyLines << bytes;
        }
    }

    QByteArray out;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    out += "From: " + mailbox(m_sender) + kCrLf;
    QList<QByteArray> to;
    for (const TMailAddress &r : m_recipients)
        to << mailbox(r);
    out += "To: " + to.join(",\r\n ") + kCrLf;
    out += "Subject: " + headerText(m_subject) + kCrLf;
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
           + idDomain(m_sender.Address) + ">" + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;
    const QString type = oneLineText(m_contentType).trimmed();
    out += "Content-Type: " + (type.isEmpty() ? QByteArray("text/plain") : type.toLatin1())
           + "; charset=UTF-8" + kCrLf;
    out += QByteArray("Content-Transfer-Encoding: ") + (plain ? "7bit" : "quoted-printable") + kCrLf;
    out += kCrLf;
    if (plain) {
        for (const QByteArray &line : bodyLines)
            out += line + kCrLf;
    } else {
        out += quotedPrintable(bodyLines);
    }
    return out;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

TmsSMTP::TmsSMTP(QObject *parent) : QObject(parent)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        m_expired = true;
        wake();
    });
}

TmsSMTP::~TmsSMTP()
{
    // A send of this client may be waiting below: its loop ends (m_wait),
    // and SendMail() sees that the client is gone.
    m_replyTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.reset();
    }
}

void TmsSMTP::Abort()
{
    if (!m_busy || m_aborted)
        return;
    m_aborted = true;
    wake();
}

void TmsSMTP::afterEvent(const QPointer<TmsSMTP> &self)
{
    if (!self)
        throw ClientDestroyed{};
    if (self->m_aborted)
        throw SendAborted{};
}

bool TmsSMTP::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString TmsSMTP::timeoutText() const
{
    return m_greeted ? QStringLiteral("No reply from the mail server within %1").arg(durationText(m_timeoutMs))
                     : QStringLiteral("Connection timed out after %1").arg(durationText(m_timeoutMs));
}

void TmsSMTP::SendMail()
{
    if (m_busy)
        throw ESMTP(QStringLiteral("The mail client is still busy with another message"));
    if (!m_message)
        throw ESMTP(QStringLiteral("There is no message to send"));
    const std::optional<HostPort> server = parseHostPort(m_server, quint16(m_port));
    if (!server)
        throw ESMTP(QStringLiteral("\"%1\" is not a mail server name").arg(oneLineText(m_server, kMaxQuotedText)));
    const TMailAddress sender = m_message->Sender();
    const QList<TMailAddress> recipients = m_message->Recipients();
    if (recipients.isEmpty())
        throw ESMTP(QStringLiteral("The message has no recipient"));
    // Each address goes into a command line of the dialogue and into the
    // headers as one address.
    if (!isMailAddressText(sender.Address))
        throw ESMTP(addressRefusal(QStringLiteral("sender's"), sender.Address));
    for (const TMailAddress &r : recipients) {
        if (r.Address.isEmpty())
            throw ESMTP(QStringLiteral("The recipient's address is empty. Nothing was sent."));
        if (!isMailAddressText(r.Address))
            throw ESMTP(addressRefusal(QStringLiteral("recipient's"), r.Address));
    }

    m_busy = true;
    m_greeted = false;
    m_expired = false;
    m_aborted = false;
    m_wait.clear();
    const QPointer<TmsSMTP> self(this);
    try {
        exchange(server->host, server->port, sender, recipients);
    } catch (const ClientDestroyed &) {
        // Its destructor has taken the connection down.
        throw ESMTP(kAbortedText);
    } catch (const SendAborted &) {
        finish();
        throw ESMTP(kAbortedText);
    } catch (const SendFailure &f) {
        finish();
        emit OnError(f.text);
        throw ESMTP(f.text);
    } catch (...) {
        if (self)
            finish();
        throw;
    }
    finish();
    emit OnClosed();
}

void TmsSMTP::exchange(const QString &host, int port, const TMailAddress &sender,
                       const QList<TMailAddress> &recipients)
{
    const QPointer<TmsSMTP> self(this);
    emit OnOpen();
    afterEvent(self);
    connectToServer(host, port);
    const Reply greeting = readReply();
    if (greeting.code / 100 != 2)
        refused(greeting);
    m_greeted = true;
    emit OnPrepare();
    afterEvent(self);

    const QByteArray name = helloName(*m_socket);
    Reply reply = command("EHLO " + name);
    if (reply.code / 100 != 2) {
        // A server that refuses EHLO is greeted again with HELO, which
        // decides.
        reply = command("HELO " + name);
        if (reply.code / 100 != 2)
            refused(reply);
    }

    emit OnSending();
    afterEvent(self);
    reply = command("MAIL FROM:<" + sender.Address.toUtf8() + ">");
    if (reply.code / 100 != 2)
        refused(reply);
    for (const TMailAddress &r : recipients) {
        reply = command("RCPT TO:<" + r.Address.toUtf8() + ">");
        if (reply.code / 100 != 2) {
            emit OnAddressRejected(r.Address, reply.text);
            afterEvent(self);
            refused(reply);
        }
    }
    reply = command("DATA");
    if (reply.code / 100 != 3)
        refused(reply);
    sendText(dataPayload(m_message->text()));
    reply = readReply();
    if (reply.code / 100 != 2)
        refused(reply);
    emit OnMailSent();
    afterEvent(self);

    emit OnClosing();
    afterEvent(self);
    quit();
}

void TmsSMTP::connectToServer(const QString &host, int port)
{
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *s = m_socket.get();
    // What the socket keeps unread stays bounded; a reply within the limits
    // always fits.
    s->setReadBufferSize(MaxReplyBytes + MaxReplyLineBytes);
    connect(s, &QTcpSocket::connected, this, &TmsSMTP::wake);
    connect(s, &QTcpSocket::disconnected, this, &TmsSMTP::wake);
    connect(s, &QTcpSocket::errorOccurred, this, &TmsSMTP::wake);
    connect(s, &QTcpSocket::readyRead, this, &TmsSMTP::wake);
    connect(s, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        m_written += n;
        // The server taking the text is no silence.
        if (m_replyTimer.isActive())
            startReplyTimer();
        wake();
    });
    // One time limit for the connection and the greeting.
    startReplyTimer();
    s->connectToHost(host, quint16(port));
    while (s->state() != QAbstractSocket::ConnectedState) {
        if (s->state() == QAbstractSocket::UnconnectedState)
            throw SendFailure{QStringLiteral("Cannot connect to %1 port %2: %3")
                                  .arg(oneLineText(host, kMaxQuotedText))
                                  .arg(port)
                                  .arg(s->errorString())};
        wait();
    }
}

TmsSMTP::Reply TmsSMTP::command(const QByteArray &line)
{
    if (!connected())
        throw SendFailure{QStringLiteral("The mail server closed the connection")};
    m_socket->write(line + "\r\n");
    startReplyTimer();
    return readReply();
}

bool TmsSMTP::takeLine(QByteArray &line)
{
    const auto tooLong = [] {
        return SendFailure{
            QStringLiteral("The mail server sent a reply line longer than %1 bytes").arg(MaxReplyLineBytes)};
    };
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > MaxReplyLineBytes)
            throw tooLong();
        return false;
    }
    line = m_socket->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxReplyLineBytes)
        throw tooLong();
    return true;
}

TmsSMTP::Reply TmsSMTP::readReply()
{
    int lines = 0;
    qsizetype bytes = 0;
    QByteArray line;
    for (;;) {
        while (takeLine(line)) {
            ++lines;
            bytes += line.size();
            if (!isReplyLine(line))
                throw SendFailure{QStringLiteral("The mail server sent a reply that is not SMTP: \"%1\"")
                                      .arg(oneLineText(decodeText(line), kMaxQuotedText))};
            if (line.size() > 3 && line[3] == '-') {
                if (lines >= MaxReplyLines)
                    throw SendFailure{
                        QStringLiteral("The mail server sent a reply of more than %1 lines").arg(MaxReplyLines)};
                if (bytes > MaxReplyBytes)
                    throw SendFailure{
                        QStringLiteral("The mail server sent a reply of more than %1 bytes").arg(MaxReplyBytes)};
                continue;
            }
            m_replyTimer.stop();
            return Reply{line.left(3).toInt(), oneLineText(decodeText(line), kMaxQuotedText)};
        }
        if (!connected())
            throw SendFailure{QStringLiteral("The mail server closed the connection")};
        wait();
    }
}

void TmsSMTP::sendText(const QByteArray &payload)
{
    constexpr qsizetype kChunk = 64 * 1024;
    const QPointer<TmsSMTP> self(this);
    const qsizetype total = payload.size();
    qsizetype handed = 0;
    int reported = -1;
    m_written = 0;
    startReplyTimer();
    for (;;) {
        // The text goes to the socket in pieces as it takes them, so the
        // progress shows what has gone out.
        while (handed < total && m_socket->bytesToWrite() < kChunk) {
            const qsizetype n = qMin(kChunk, total - handed);
            m_socket->write(payload.constData() + handed, n);
            handed += n;
        }
        if (m_written > 0) {
            const int percent = int(qMin<qint64>(m_written, total) * 100 / total);
            if (percent != reported) {
                reported = percent;
                emit OnProgress(percent);
                afterEvent(self);
            }
        }
        if (m_written >= total)
            break;
        if (!connected())
            throw SendFailure{QStringLiteral("The mail server closed the connection")};
        wait();
    }
    emit OnProgress(0);
    afterEvent(self);
    startReplyTimer();
}

void TmsSMTP::quit()
{
    // The server has taken the message: a server that does not answer QUIT
    // or hangs up on it has still closed the connection.
    try {
        command("QUIT");
    } catch (const SendFailure &) {
    }
}

void TmsSMTP::refused(const Reply &reply)
{
    // Said once and not waited for: the send ends with the server's reply.
    if (connected()) {
        m_socket->write("QUIT\r\n");
        m_socket->flush();
    }
    throw ESMTP(reply.text);
}

void TmsSMTP::wait()
{
    checkWaitState();
    if (!m_wait.wait(this))
        throw ClientDestroyed{};
    checkWaitState();
}

void TmsSMTP::checkWaitState()
{
    if (m_aborted)
        throw SendAborted{};
    if (m_expired)
        throw SendFailure{timeoutText()};
}

void TmsSMTP::startReplyTimer()
{
    m_expired = false;
    if (m_timeoutMs > 0)
        m_replyTimer.start(m_timeoutMs);
}

void TmsSMTP::wake() { m_wait.wake(); }

void TmsSMTP::finish()
{
    m_replyTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_socket.reset();
    m_busy = false;
}
