#include "platform/base/smtp.h"
#include "platform/base/datetext.h"
#include "platform/base/escape.h"
#include "platform/base/hostport.h"
#include "platform/base/textfile.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QUuid>
#include <functional>
#include <optional>

namespace {

const QByteArray kCrLf("\r\n");
// The longest line the message format allows, without its CR LF.
constexpr qsizetype kMaxLineLength = 998;
// Header lines are folded to this length where the words allow ...
constexpr qsizetype kFoldLength = 78;
// ... and a line that holds an encoded word never goes past this one.
constexpr qsizetype kEncodedLineLength = 76;
// Characters of the body taken into one piece of the message text.
constexpr qsizetype kPieceChars = 16 * 1024;

bool isPrintableAscii(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    return true;
}

bool isAscii(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() > 0x7F)
            return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A header line folded before blanks so that each of its lines holds at
// most `limit` characters where the words allow: a word longer than that
// keeps a line of its own. It is folded only before a blank that a word
// follows, so no line is blank, and not before `valueStart` (the header's
// name stays with the start of its value).
QByteArray folded(const QByteArray &line, qsizetype limit, qsizetype valueStart)
{
    QList<qsizetype> breaks;
    for (qsizetype i = qMax<qsizetype>(1, valueStart); i + 1 < line.size(); ++i)
        if (isBlank(line.at(i)) && !isBlank(line.at(i + 1)))
            breaks << i;
    breaks << line.size();
    QByteArray out;
    qsizetype start = 0; // where the current line starts
    qsizetype fits = 0;  // the furthest break that keeps it within the limit
    for (const qsizetype at : breaks) {
        if (at - start > limit && fits > start) {
            out += line.mid(start, fits - start) + kCrLf;
            start = fits;
        }
        if (at - start > limit && at < line.size()) {
            out += line.mid(start, at - start) + kCrLf;
            start = at;
        }
        fits = at;
    }
    return out + line.mid(start);
}

// True when a text's words fit the lines of a header folded at `limit`:
// the first after `column` characters, each other after a folding blank.
bool wordsFit(const QByteArray &text, qsizetype column, qsizetype limit)
{
    qsizetype room = limit - column;
    qsizetype word = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (isBlank(text.at(i)) && i + 1 < text.size() && !isBlank(text.at(i + 1)))) {
            if (word > room)
                return false;
            room = limit;
            word = 0;
        }
        ++word;
    }
    return true;
}

// Encoded words (base64, UTF-8) for a text, separated by blanks, never
// splitting a character: the first fits in a line of `firstRoom` characters,
// each other in a line of its own after a folding blank; none is longer than
// the 75 characters an encoded word may take.
QByteArray encodedWords(const QString &text, qsizetype firstRoom)
{
    constexpr qsizetype kFrame = 12; // "=?UTF-8?B?" and "?="
    const auto bytesIn = [](qsizetype room) {
        return qMax<qsizetype>(4, (qMin<qsizetype>(room, 75) - kFrame) / 4 * 3);
    };
    qsizetype maxBytes = bytesIn(firstRoom);
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        if (chunk.size() + bytes.size() > maxBytes) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
            maxBytes = bytesIn(kEncodedLineLength - 1);
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join(' ');
}

// A phrase (a subject, a display name) as it follows `column` characters of
// its header line: as it is (quoted when `quote` asks) when it is plain
// ASCII whose words fold within 78 characters, else as encoded words.
// `encoded` tells which.
QByteArray phrase(const QString &text, qsizetype column, const std::function<QByteArray(const QString &)> &quote,
                  bool &encoded)
{
    const QString line = oneLineText(text);
    if (isPrintableAscii(line)) {
        const QByteArray plain = quote ? quote(line) : line.toLatin1();
        if (wordsFit(plain, column, kFoldLength)) {
            encoded = false;
            return plain;
        }
    }
    encoded = true;
    return encodedWords(line, kEncodedLineLength - column);
}

// A display name that is plain ASCII: an atom sequence as it is, else
// quoted.
QByteArray quotedName(const QString &line)
{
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

// A header line ("Name: " and the value, `suffix` after it) that names a
// mailbox, folded.
QByteArray mailboxLine(const QByteArray &prefix, const TMailAddress &a, const QByteArray &suffix)
{
    const QByteArray address = "<" + oneLineText(a.Address).toUtf8() + ">";
    if (a.Name.isEmpty())
        return folded(prefix + address + suffix, kFoldLength, prefix.size());
    bool encoded = false;
    const QByteArray name = phrase(a.Name, prefix.size(), quotedName, encoded);
    return folded(prefix + name + " " + address + suffix, encoded ? kEncodedLineLength : kFoldLength, prefix.size());
}

QByteArray subjectLine(const QString &subject)
{
    const QByteArray prefix = "Subject: ";
    bool encoded = false;
    const QByteArray text = phrase(subject, prefix.size(), nullptr, encoded);
    return folded(prefix + text, encoded ? kEncodedLineLength : kFoldLength, prefix.size());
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

// The message's text (before dot doubling), made piece by piece so that a
// long body is never composed in one step: first a pass over the body that
// decides between 7bit and quoted-printable, then the headers, then the
// body, each step taking about kPieceChars characters of it. Each line of
// the body is split where it holds a line break of its own.
class MessageText {
public:
    MessageText(const TmsMessage &message, const QDateTime &date)
        : m_message(message), m_date(date), m_body(message.Body())
    {
    }

    // Adds the next piece to `out`; false once the text is complete.
    bool next(QByteArray &out)
    {
        switch (m_phase) {
        case Phase::Scan:
            scanStep();
            return true;
        case Phase::Head:
            head(out);
            m_phase = Phase::Body;
            m_line = 0;
            m_pos = 0;
            return true;
        case Phase::Body:
            if (m_line >= m_body.size()) {
                m_phase = Phase::Done;
                return false;
            }
            bodyStep(out);
            return true;
        case Phase::Done:
            break;
        }
        return false;
    }

private:
    enum class Phase { Scan, Head, Body, Done };

    void scanStep()
    {
        qsizetype budget = kPieceChars;
        while (budget > 0 && m_line < m_body.size()) {
            const QString &line = m_body.at(m_line);
            const char16_t *text = reinterpret_cast<const char16_t *>(line.constData());
            const qsizetype end = qMin(line.size(), m_pos + budget);
            for (qsizetype i = m_pos; i < end; ++i) {
                const char16_t c = text[i];
                if (c == u'\r' || c == u'\n') {
                    m_run = 0;
                } else if (c >= 0x80 || c == 0 || ++m_run > kMaxLineLength) {
                    m_plain = false;
                    m_phase = Phase::Head;
                    return;
                }
            }
            budget -= qMax<qsizetype>(1, end - m_pos);
            if (end == line.size()) {
                ++m_line;
                m_pos = 0;
                m_run = 0;
            } else {
                m_pos = end;
            }
        }
        if (m_line >= m_body.size())
            m_phase = Phase::Head;
    }

    void head(QByteArray &out) const
    {
        const TMailAddress sender = m_message.Sender();
        const QList<TMailAddress> recipients = m_message.Recipients();
        out += "Date: " + m_date.toString(Qt::RFC2822Date).toLatin1() + kCrLf;
        out += mailboxLine("From: ", sender, QByteArray()) + kCrLf;
        // One recipient a line.
        QList<QByteArray> to;
        for (qsizetype i = 0; i < recipients.size(); ++i)
            to << mailboxLine(i == 0 ? "To: " : " ", recipients.at(i), i + 1 < recipients.size() ? "," : "");
        out += (to.isEmpty() ? QByteArray("To: ") : to.join(kCrLf)) + kCrLf;
        out += subjectLine(m_message.Subject()) + kCrLf;
        out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
               + idDomain(sender.Address) + ">" + kCrLf;
        out += "MIME-Version: 1.0" + kCrLf;
        const QString type = oneLineText(m_message.ContentType()).trimmed();
        out += "Content-Type: " + (type.isEmpty() ? QByteArray("text/plain") : type.toLatin1())
               + "; charset=UTF-8" + kCrLf;
        out += QByteArray("Content-Transfer-Encoding: ") + (m_plain ? "7bit" : "quoted-printable") + kCrLf;
        out += kCrLf;
    }

    void bodyStep(QByteArray &out)
    {
        // Written through a pointer into a buffer of the most a step can
        // write: 12 bytes for a character of one UTF-16 unit ("=XX" three
        // times, and a soft break), 2 for a line's end.
        if (m_scratch.isEmpty())
            m_scratch.resize(14 * (kPieceChars + 2));
        char *w = m_scratch.data();
        qsizetype budget = kPieceChars;
        while (budget > 0 && m_line < m_body.size()) {
            const QString &line = m_body.at(m_line);
            qsizetype end = qMin(line.size(), m_pos + budget);
            // A piece never ends between the halves of a character.
            if (end < line.size() && end > m_pos && line.at(end - 1).isHighSurrogate())
                ++end;
            w = encode(line, end, w);
            budget -= qMax<qsizetype>(1, end - m_pos);
            if (end == line.size()) {
                w = endLine(w);
                // A line's CR and the next line's LF are two line breaks.
                m_afterCr = false;
                ++m_line;
                m_pos = 0;
            } else {
                m_pos = end;
            }
        }
        out.append(m_scratch.constData(), w - m_scratch.constData());
    }

    // The characters of the line from m_pos up to `end`, written at `w`;
    // returns where the writing ends.
    char *encode(const QString &line, qsizetype end, char *w)
    {
        const char16_t *text = reinterpret_cast<const char16_t *>(line.constData());
        const qsizetype size = line.size();
        for (qsizetype i = m_pos; i < end; ++i) {
            const char16_t c = text[i];
            if (c == u'\r' || c == u'\n') {
                // CR LF, CR or LF: one line break.
                if (!(c == u'\n' && m_afterCr))
                    w = endLine(w);
                m_afterCr = c == u'\r';
                continue;
            }
            m_afterCr = false;
            if (m_plain) {
                *w++ = char(c);
                continue;
            }
            char32_t code = c;
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1]))
                code = QChar::surrogateToUcs4(c, text[++i]);
            else if (QChar::isSurrogate(c))
                code = 0xFFFD;
            const bool last = i + 1 == size || text[i + 1] == u'\r' || text[i + 1] == u'\n';
            char bytes[4];
            const int n = utf8(code, bytes);
            for (int k = 0; k < n; ++k)
                w = quoted(static_cast<unsigned char>(bytes[k]), last && k + 1 == n, w);
        }
        return w;
    }

    static int utf8(char32_t code, char *bytes)
    {
        if (code < 0x80) {
            bytes[0] = char(code);
            return 1;
        }
        if (code < 0x800) {
            bytes[0] = char(0xC0 | (code >> 6));
            bytes[1] = char(0x80 | (code & 0x3F));
            return 2;
        }
        if (code < 0x10000) {
            bytes[0] = char(0xE0 | (code >> 12));
            bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = char(0x80 | (code & 0x3F));
            return 3;
        }
        bytes[0] = char(0xF0 | (code >> 18));
        bytes[1] = char(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = char(0x80 | (code & 0x3F));
        return 4;
    }

    // One byte, quoted-printable; soft breaks keep each line under 77
    // characters.
    char *quoted(unsigned char b, bool lastOfLine, char *w)
    {
        static const char hex[] = "0123456789ABCDEF";
        const bool literal = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !lastOfLine);
        const int width = literal ? 1 : 3;
        if (m_column + width > 75) {
            *w++ = '=';
            *w++ = '\r';
            *w++ = '\n';
            m_column = 0;
        }
        if (literal) {
            *w++ = char(b);
        } else {
            *w++ = '=';
            *w++ = hex[b >> 4];
            *w++ = hex[b & 0xF];
        }
        m_column += width;
        return w;
    }

    char *endLine(char *w)
    {
        *w++ = '\r';
        *w++ = '\n';
        m_column = 0;
        return w;
    }

    const TmsMessage &m_message;
    const QDateTime m_date;
    const QStringList m_body;
    Phase m_phase = Phase::Scan;
    qsizetype m_line = 0;   // the body line at hand
    qsizetype m_pos = 0;    // the character of it at hand
    qsizetype m_run = 0;    // length of the line so far, while scanning
    qsizetype m_column = 0; // length of the quoted-printable line so far
    bool m_plain = true;
    bool m_afterCr = false;
    QByteArray m_scratch;
};

// Appends a piece of the text with every line that starts with "." sent
// doubled; `lineStart` carries over from piece to piece.
void appendDoubled(QByteArray &out, const QByteArray &piece, bool &lineStart)
{
    qsizetype at = 0;
    while (at < piece.size()) {
        if (lineStart && piece.at(at) == '.')
            out += '.';
        const qsizetype nl = piece.indexOf('\n', at);
        const qsizetype end = nl < 0 ? piece.size() : nl + 1;
        out.append(piece.constData() + at, end - at);
        lineStart = nl >= 0;
        at = end;
    }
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

// Why an address cannot go out whatever the server, or nothing.
std::optional<QString> addressFault(const QString &whose, const QString &address)
{
    if (!isMailAddressText(address))
        return addressRefusal(whose, address);
    if (address.toUtf8().size() > TmsSMTP::MaxAddressBytes)
        return QStringLiteral("The %1 address \"%2...\" is too long: a mail address holds at most %3 bytes. "
                              "Nothing was sent.")
            .arg(whose, oneLineText(address, 60))
            .arg(TmsSMTP::MaxAddressBytes);
    return std::nullopt;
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

// A domain name of two labels or more, each of letters, digits and inner
// hyphens, the last not all digits (so no address passes for one).
bool isFullyQualified(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar ch : label)
            if (!(ch.unicode() < 0x80 && (ch.isLetterOrNumber() || ch == QLatin1Char('-'))))
                return false;
    }
    bool allDigits = true;
    for (const QChar ch : labels.last())
        allDigits = allDigits && ch.isDigit();
    return !allDigits;
}

// Whether the server's EHLO reply names the extension (its lines after the
// first begin with the keyword).
bool offers(const QList<QByteArray> &ehloLines, const QByteArray &keyword)
{
    for (qsizetype i = 1; i < ehloLines.size(); ++i)
        if (ehloLines.at(i).trimmed().split(' ').value(0).compare(keyword, Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
    MessageText text(*this, date);
    QByteArray out;
    while (text.next(out)) {
    }
    return out;
}

// ---------------------------------------------------------------------------

TmsSMTP::TmsSMTP(QObject *parent) : QObject(parent)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        m_expired = true;
        wake();
    });
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &TmsSMTP::wake);
}

TmsSMTP::~TmsSMTP()
{
    // A send of this client may be waiting below: its loop ends (m_wait),
    // and SendMail() sees that the client is gone.
    m_replyTimer.stop();
    m_stepTimer.stop();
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
    // The connection goes now, not when the handler that aborts returns: the
    // send below looks at the flag before it touches the socket again.
    m_replyTimer.stop();
    m_stepTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    wake();
}

QByteArray TmsSMTP::greetingName(const QString &hostName, const QHostAddress &localAddress)
{
    if (isFullyQualified(hostName))
        return hostName.toLatin1();
    bool mapped = false;
    const quint32 v4 = localAddress.toIPv4Address(&mapped);
    if (mapped)
        return "[" + QHostAddress(v4).toString().toLatin1() + "]";
    QHostAddress v6 = localAddress;
    v6.setScopeId(QString());
    return "[IPv6:" + v6.toString().toLatin1() + "]";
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
    // headers as one address, whole.
    if (const auto fault = addressFault(QStringLiteral("sender's"), sender.Address))
        throw ESMTP(*fault);
    for (const TMailAddress &r : recipients) {
        if (r.Address.isEmpty())
            throw ESMTP(QStringLiteral("The recipient's address is empty. Nothing was sent."));
        if (const auto fault = addressFault(QStringLiteral("recipient's"), r.Address))
            throw ESMTP(*fault);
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

    const QByteArray name = greetingName(QHostInfo::localHostName(), m_socket->localAddress());
    Reply reply = command("EHLO " + name);
    bool smtpUtf8 = false;
    if (reply.code / 100 == 2) {
        smtpUtf8 = offers(reply.lines, "SMTPUTF8");
    } else {
        // A server that refuses EHLO is greeted again with HELO, which
        // decides.
        reply = command("HELO " + name);
        if (reply.code / 100 != 2)
            refused(reply);
    }
    // Addresses outside ASCII go out only where the server takes them.
    QString wide = isAscii(sender.Address) ? QString() : sender.Address;
    for (const TMailAddress &r : recipients)
        if (wide.isEmpty() && !isAscii(r.Address))
            wide = r.Address;
    if (!wide.isEmpty() && !smtpUtf8) {
        sayQuit();
        throw SendFailure{QStringLiteral("The mail server does not take addresses with characters outside ASCII "
                                         "(it offers no SMTPUTF8), so \"%1\" cannot be used. Nothing was sent.")
                              .arg(oneLineText(wide, kMaxQuotedText))};
    }

    emit OnSending();
    afterEvent(self);
    reply = command("MAIL FROM:<" + sender.Address.toUtf8() + ">" + (wide.isEmpty() ? "" : " SMTPUTF8"));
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
    sendText(composeText());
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
    checkInStep();
    m_socket->write(line + "\r\n");
    startReplyTimer();
    return readReply();
}

void TmsSMTP::checkInStep()
{
    // Commands go one at a time: whatever the server sent before the next
    // one would be taken as its reply.
    if (m_socket->bytesAvailable() == 0)
        return;
    QByteArray early = m_socket->peek(MaxReplyLineBytes + 2);
    const qsizetype nl = early.indexOf('\n');
    if (nl >= 0)
        early.truncate(nl);
    while (early.endsWith('\r'))
        early.chop(1);
    throw SendFailure{QStringLiteral("The mail server sent \"%1\" before the command it would answer; the dialogue "
                                     "is out of step")
                          .arg(oneLineText(decodeText(early), kMaxQuotedText))};
}

bool TmsSMTP::takeLine(QByteArray &line)
{
    const auto tooLong = [] {
        return SendFailure{
            QStringLiteral("The mail server sent a reply line longer than %1 bytes").arg(MaxReplyLineBytes)};
    };
    if (!m_socket->canReadLine()) {
        // A line still waiting for its LF; its CR does not count.
        const qint64 pending = m_socket->bytesAvailable();
        if (pending > MaxReplyLineBytes + 1
            || (pending == MaxReplyLineBytes + 1 && !m_socket->peek(pending).endsWith('\r')))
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
    Reply reply;
    qsizetype bytes = 0;
    QByteArray line;
    for (;;) {
        while (takeLine(line)) {
            bytes += line.size();
            if (!isReplyLine(line))
                throw SendFailure{QStringLiteral("The mail server sent a reply that is not SMTP: \"%1\"")
                                      .arg(oneLineText(decodeText(line), kMaxQuotedText))};
            reply.lines << line.mid(4);
            if (line.size() > 3 && line[3] == '-') {
                if (reply.lines.size() >= MaxReplyLines)
                    throw SendFailure{
                        QStringLiteral("The mail server sent a reply of more than %1 lines").arg(MaxReplyLines)};
                if (bytes > MaxReplyBytes)
                    throw SendFailure{
                        QStringLiteral("The mail server sent a reply of more than %1 bytes").arg(MaxReplyBytes)};
                continue;
            }
            m_replyTimer.stop();
            reply.code = line.left(3).toInt();
            reply.text = oneLineText(decodeText(line), kMaxQuotedText);
            return reply;
        }
        if (!connected())
            throw SendFailure{QStringLiteral("The mail server closed the connection")};
        wait();
    }
}

QList<QByteArray> TmsSMTP::composeText()
{
    // Piece by piece, with window events running between the pieces; no
    // time limit runs meanwhile, as the server waits for the client. The
    // pieces stay apart: one buffer for a long text would be copied whole
    // each time it grows.
    m_replyTimer.stop();
    MessageText text(*m_message, QDateTime::currentDateTime());
    QList<QByteArray> pieces;
    QByteArray piece;
    bool lineStart = true;
    while (text.next(piece)) {
        if (!piece.isEmpty()) {
            pieces << QByteArray();
            appendDoubled(pieces.last(), piece, lineStart);
            piece.clear();
        }
        m_stepTimer.start();
        wait();
    }
    if (!pieces.isEmpty() && !pieces.last().endsWith("\r\n"))
        pieces.last() += "\r\n";
    pieces << ".\r\n";
    return pieces;
}

void TmsSMTP::sendText(QList<QByteArray> pieces)
{
    constexpr qsizetype kChunk = 64 * 1024;
    const QPointer<TmsSMTP> self(this);
    qsizetype total = 0;
    for (const QByteArray &p : pieces)
        total += p.size();
    qsizetype next = 0;   // the piece that goes out next
    qsizetype offset = 0; // and how much of it has gone
    int reported = -1;
    if (!connected())
        throw SendFailure{QStringLiteral("The mail server closed the connection")};
    checkInStep();
    m_written = 0;
    startReplyTimer();
    for (;;) {
        // The text goes to the socket in pieces as it takes them, so the
        // progress shows what has gone out; a piece is let go once the
        // socket holds it.
        while (next < pieces.size() && m_socket->bytesToWrite() < kChunk) {
            const QByteArray &p = pieces.at(next);
            const qsizetype n = qMin(kChunk, p.size() - offset);
            m_socket->write(p.constData() + offset, n);
            offset += n;
            if (offset == p.size()) {
                pieces[next++] = QByteArray();
                offset = 0;
            }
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

void TmsSMTP::sayQuit()
{
    // Said once and not waited for.
    if (connected()) {
        m_socket->write("QUIT\r\n");
        m_socket->flush();
    }
}

void TmsSMTP::refused(const Reply &reply)
{
    // The send ends with the server's reply.
    sayQuit();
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

void TmsSMTP::setTimeoutMs(int ms)
{
    m_timeoutMs = ms;
    if (!m_replyTimer.isActive())
        return;
    if (ms > 0)
        m_replyTimer.start(ms);
    else
        m_replyTimer.stop();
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
    m_stepTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_socket.reset();
    m_busy = false;
}
