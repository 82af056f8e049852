#include "platform/base/smtp.h"
#include "platform/base/datetext.h"

#include "platform/base/curldriver.h"
#include "platform/base/escape.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <curl/curl.h>
#include <cstring>

namespace {

const QByteArray kCrLf("\r\n");
// The longest line the message format allows, without its CR LF.
constexpr qsizetype kMaxLineLength = 998;

// A header value on one line: line breaks and other control characters
// become blanks.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &ch : out)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char(' ');
    return out;
}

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
    const QString line = oneLine(text);
    return isPrintableAscii(line) ? line.toLatin1() : encodedWords(line);
}

// A display name: an atom sequence as it is, other ASCII quoted, anything
// else as encoded words.
QByteArray displayName(const QString &name)
{
    const QString line = oneLine(name);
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
    const QByteArray address = "<" + oneLine(a.Address).toUtf8() + ">";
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

// The server text split into host and port.
struct ServerAddress {
    QString host;
    int port = 0;
    bool ok = false;
};

ServerAddress parseServer(const QString &server, int defaultPort)
{
    ServerAddress out;
    QString host = server;
    QString port;
    if (server.startsWith(QLatin1Char('['))) {
        const qsizetype close = server.indexOf(QLatin1Char(']'));
        if (close < 0)
            return out;
        host = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return out;
            port = rest.mid(1);
        }
    } else if (server.count(QLatin1Char(':')) == 1) {
        host = server.section(QLatin1Char(':'), 0, 0);
        port = server.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty())
        return out;
    const bool ipv6 = host.contains(QLatin1Char(':'));
    for (const QChar ch : host) {
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F || QStringLiteral("/?#@[]\\<>\"'%`").contains(ch))
            return out;
        if (ipv6 && !(ch.isDigit() || QStringLiteral("abcdefABCDEF:.").contains(ch)))
            return out;
    }
    out.port = defaultPort;
    if (!port.isEmpty() || server.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        const int p = port.toInt(&ok);
        for (const QChar ch : port)
            if (!ch.isDigit())
                ok = false;
        if (!ok || p < 1 || p > 65535)
            return out;
        out.port = p;
    }
    out.host = ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    out.ok = true;
    return out;
}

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
    const QString type = oneLine(m_contentType).trimmed();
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

// libcurl's callbacks. They only record what happened; the events are
// emitted from the event loop once libcurl has returned.
struct TmsSMTPGlue {
    static size_t read(char *buffer, size_t size, size_t count, void *userp)
    {
        auto *c = static_cast<TmsSMTP *>(userp);
        const qsizetype left = c->m_text.size() - c->m_sent;
        const qsizetype n = qMin(left, qsizetype(size * count));
        if (n <= 0) {
            if (!c->m_textDone) {
                c->m_textDone = true;
                c->m_events.push_back({TmsSMTP::Event::Progress, 0});
            }
            return 0;
        }
        std::memcpy(buffer, c->m_text.constData() + c->m_sent, size_t(n));
        c->m_sent += n;
        c->m_events.push_back({TmsSMTP::Event::Progress, int(c->m_sent * 100 / c->m_text.size())});
        // libcurl asks for no more once it has the announced size (unless
        // doubled dots made it send more): the text is out with its last byte.
        if (c->m_sent == c->m_text.size() && !c->m_textDone) {
            c->m_textDone = true;
            c->m_events.push_back({TmsSMTP::Event::Progress, 0});
        }
        return size_t(n);
    }

    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *userp)
    {
        auto *c = static_cast<TmsSMTP *>(userp);
        if (type == CURLINFO_HEADER_OUT) {
            c->m_lastCommand = QByteArray(data, qsizetype(size)).trimmed();
            const QByteArray verb = c->m_lastCommand.left(9).toUpper();
            if (verb.startsWith("MAIL FROM"))
                c->m_events.push_back({TmsSMTP::Event::Sending});
            else if (verb.startsWith("QUIT") && c->m_failReply.isEmpty())
                c->m_events.push_back({TmsSMTP::Event::Closing});
        } else if (type == CURLINFO_HEADER_IN) {
            c->m_partialReply += QByteArray(data, qsizetype(size));
            qsizetype end;
            while ((end = c->m_partialReply.indexOf('\n')) >= 0) {
                const QByteArray line = c->m_partialReply.left(end).trimmed();
                c->m_partialReply.remove(0, end + 1);
                // The last line of a reply: a code and a blank (or nothing).
                if (line.size() < 3 || (line.size() > 3 && line.at(3) != ' '))
                    continue;
                const QByteArray verb = c->m_lastCommand.left(4).toUpper();
                const bool quitting = verb == "QUIT";
                // A server that refuses EHLO is greeted again with HELO, which
                // decides.
                const bool fallsBack = verb == "EHLO";
                if ((line.startsWith('4') || line.startsWith('5')) && !quitting && !fallsBack
                    && c->m_failReply.isEmpty()) {
                    c->m_failReply = line;
                    c->m_failCommand = c->m_lastCommand;
                }
                if (!c->m_greeted) {
                    c->m_greeted = true;
                    if (line.startsWith('2'))
                        c->m_events.push_back({TmsSMTP::Event::Prepare});
                } else if (c->m_textDone && line.startsWith("250") && !quitting && c->m_failReply.isEmpty()) {
                    c->m_events.push_back({TmsSMTP::Event::MailSent});
                }
            }
        }
        return 0;
    }
};

TmsSMTP::TmsSMTP(QObject *parent) : QObject(parent), m_driver(std::make_unique<CurlDriver>())
{
    m_driver->afterStep = [this] { deliver(); };
    m_driver->onActivity = [this](bool) {
        if (m_watchdog.isActive())
            m_watchdog.start();
    };
    m_watchdog.setSingleShot(true);
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (m_driver->abortConnection(CURLE_OPERATION_TIMEDOUT)) {
            m_timedOut = true;
            m_events.clear();
        }
    });
}

TmsSMTP::~TmsSMTP()
{
    m_watchdog.stop();
    // A send of this client may be waiting below: the driver ends its loop
    // and takes the transfer down, and SendMail() sees that the client is
    // gone.
    m_driver.reset();
}

void TmsSMTP::setWinsockLoaded(bool loaded)
{
    if (loaded)
        CurlDriver::loadLibrary();
    m_winsockLoaded = loaded;
}

void TmsSMTP::Abort()
{
    if (!m_busy || m_aborted)
        return;
    // Before the transfer starts (from a handler of OnOpen) or while it runs.
    if (!m_driver->active() || m_driver->abortConnection(CURLE_ABORTED_BY_CALLBACK)) {
        m_aborted = true;
        m_events.clear();
    }
}

bool TmsSMTP::deliver()
{
    // Handlers may run event loops of their own, in which this runs again;
    // taking each event off the queue before emitting keeps the order. A
    // handler may also destroy this client: nothing is touched after that.
    const QPointer<TmsSMTP> self(this);
    while (!m_events.empty() && !m_aborted && !m_timedOut) {
        const Queued q = m_events.front();
        m_events.pop_front();
        switch (q.event) {
        case Event::Prepare: emit OnPrepare(); break;
        case Event::Sending: emit OnSending(); break;
        case Event::Progress: emit OnProgress(q.percent); break;
        case Event::MailSent: emit OnMailSent(); break;
        case Event::Closing: emit OnClosing(); break;
        }
        if (!self)
            return false;
    }
    return true;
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
    const ServerAddress server = parseServer(m_server, m_port);
    if (!server.ok)
        throw ESMTP(QStringLiteral("\"%1\" is not a mail server name").arg(m_server));
    const TMailAddress sender = m_message->Sender();
    const QList<TMailAddress> recipients = m_message->Recipients();
    if (recipients.isEmpty())
        throw ESMTP(QStringLiteral("The message has no recipient"));
    // An address goes into a command line of the dialogue.
    if (!isSafeCommandText(sender.Address))
        throw ESMTP(QStringLiteral("The sender's address holds a line break"));
    for (const TMailAddress &r : recipients)
        if (!isSafeCommandText(r.Address))
            throw ESMTP(QStringLiteral("The address \"%1\" holds a line break").arg(oneLine(r.Address)));
    if (const int rc = CurlDriver::loadLibrary(); rc != CURLE_OK)
        throw ESMTP(QString::fromUtf8(curl_easy_strerror(CURLcode(rc))));

    CURL *easy = curl_easy_init();
    if (!easy)
        throw ESMTP(QStringLiteral("The network library could not be set up"));
    curl_slist *rcpt = nullptr;
    for (const TMailAddress &r : recipients)
        rcpt = curl_slist_append(rcpt, r.Address.toUtf8().constData());

    m_busy = true;
    m_timedOut = false;
    m_aborted = false;
    m_text = m_message->text();
    m_sent = 0;
    m_greeted = false;
    m_textDone = false;
    m_lastCommand.clear();
    m_failReply.clear();
    m_failCommand.clear();
    m_partialReply.clear();
    m_events.clear();
    m_errorBuffer.assign(CURL_ERROR_SIZE + 1, '\0');

    const QByteArray url = "smtp://" + server.host.toUtf8() + ":" + QByteArray::number(server.port);
    const QByteArray from = sender.Address.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // never through a proxy from the environment
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);  // QUIT after every message
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_text.size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TmsSMTPGlue::read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);  // the dialogue reaches the debug callback
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &TmsSMTPGlue::debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    if (m_timeoutMs > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((m_timeoutMs + 999) / 1000));
    }

    // The handle and the list are the call's own, freed however it ends.
    struct Handles {
        CURL *easy;
        curl_slist *rcpt;
        ~Handles()
        {
            curl_easy_cleanup(easy);
            curl_slist_free_all(rcpt);
        }
    } handles{easy, rcpt};
    const QPointer<TmsSMTP> self(this);
    int rc = CURLE_OK;
    emit OnOpen();
    if (!self)
        throw ESMTP(QStringLiteral("Sending aborted"));
    if (!m_aborted) {
        if (m_timeoutMs > 0)
            m_watchdog.start(m_timeoutMs);
        rc = m_driver->run(easy);
        // Destroyed while it waited: its destructor has taken the send down.
        if (!self)
            throw ESMTP(QStringLiteral("Sending aborted"));
        m_watchdog.stop();
        if (!deliver())
            throw ESMTP(QStringLiteral("Sending aborted"));
    }
    m_busy = false;
    m_text.clear();
    m_events.clear();
    QString clientText;
    if (rc != CURLE_OK && !m_aborted && !m_timedOut && rc != CURLE_OPERATION_TIMEDOUT) {
        clientText = CurlDriver::failureText(easy, rc, m_errorBuffer.data());
    }

    if (m_aborted)
        throw ESMTP(QStringLiteral("Sending aborted"));
    if (rc == CURLE_OK) {
        emit OnClosed();
        return;
    }
    if (m_timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
        const QString text = timeoutText();
        emit OnError(text);
        throw ESMTP(text);
    }
    // The server refused a step: its reply line tells why.
    if (!m_failReply.isEmpty()) {
        const QString reply = QString::fromUtf8(m_failReply);
        if (m_failCommand.left(7).toUpper() == "RCPT TO") {
            QByteArray address = m_failCommand.mid(m_failCommand.indexOf(':') + 1).trimmed();
            if (address.startsWith('<') && address.endsWith('>'))
                address = address.mid(1, address.size() - 2);
            emit OnAddressRejected(QString::fromUtf8(address), reply);
        }
        throw ESMTP(reply);
    }
    emit OnError(clientText);
    throw ESMTP(clientText);
}
