#include "platform/base/ftp.h"
#include "platform/base/hostport.h"
#include "platform/base/datetext.h"

#include "platform/base/escape.h"
#include "platform/base/textfile.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr quint16 kDefaultPort = 21;
constexpr qsizetype kMaxReplyLine = 64 * 1024;
// What a data connection's socket buffers at most, and so what one pass of
// the event loop takes from it.
constexpr qint64 kDataChunk = 256 * 1024;
// What the control connection's socket buffers at most: a server that sends
// unasked (between steps, or after the reply that ends a transfer) is made
// to wait rather than read without bound.
constexpr qint64 kControlBuffer = 4 * kMaxReplyLine;
const char *const kPasswordTrace = "PASS ********";

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// Runs an event emission whose handler may fail while the step is already
// failing: the first failure is the one reported.
template <typename F>
void emitQuietly(F &&f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

// One transfer (listing or download) under way.
struct TFTP::Transfer {
    bool download = false;
    bool started = false;     // OnStartTransfer was emitted
    qint64 received = 0;
    AtomicFileWriter file;    // download: the local file, whole or nothing
    QByteArray lineBuffer;    // listing: the line not yet complete
    // Listing: how lines end, decided by the first line end: CR LF (a lone
    // LF is then part of a name) or LF.
    enum { unknownEnd, crLfEnd, lfEnd } lineEnd = unknownEnd;
    int names = 0;
};

QString TFTP::nameFromBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = uchar(bytes[i]);
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        int length = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            least = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        char32_t code = valid ? char32_t(lead & (0xFF >> (length + 1))) : 0;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = uchar(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(QString::fromUcs4(&code, 1));
            i += length;
        } else {
            out.append(QChar(char16_t(0xDC00 + lead)));
            ++i;
        }
    }
    return out;
}

QByteArray TFTP::nameToBytes(const QString &name)
{
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype run = 0; // start of the text not yet encoded
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += QStringView(name).sliced(run, i - run).toUtf8();
            out += char(c - 0xDC00);
            run = i + 1;
        }
    }
    out += QStringView(name).sliced(run).toUtf8();
    return out;
}

TFTP::TFTP(QObject *parent) : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_idleExpired = true;
        wake();
    });
    // Ends a wait after one pass of the event loop.
    m_yieldTimer.setSingleShot(true);
    m_yieldTimer.setInterval(0);
    connect(&m_yieldTimer, &QTimer::timeout, this, &TFTP::wake);
}

TFTP::~TFTP()
{
    m_listener.reset();
    if (m_data)
        m_data->abort();
    m_data.reset();
    if (m_control)
        m_control->abort();
    m_control.reset();
}

QString TFTP::WinsockInfo() const
{
    return QStringLiteral("Qt Network sockets (Qt %1)").arg(QString::fromLatin1(qVersion()));
}

QString TFTP::WinsockStatus() const
{
    return m_winsockLoaded ? QStringLiteral("Running") : QStringLiteral("Not loaded");
}

bool TFTP::connected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

void TFTP::setAction(FtpAction action)
{
    switch (action) {
    case ftpIdle:
        if (m_busy) {
            m_interrupted = true;
            wake();
        }
        return;
    case ftpAbort:
        if (!connected())
            return;
        if (m_busy) {
            // The step under way reads the replies; the server answers the
            // ABOR after the command that was outstanding.
            m_control->write("ABOR\r\n");
            ++m_extraReplies;
            trace(pitClient, QStringLiteral("ABOR"));
            return;
        }
        runStep([this] { abortCommand(); });
        return;
    case ftpLogon:
        runStep([this] { logon(); });
        return;
    case ftpLogoff:
        if (!m_busy && !m_control)
            return;
        runStep([this] { logoff(); });
        return;
    case ftpListDirectory:
        runStep([this] { transfer(false); });
        return;
    case ftpDownload:
        runStep([this] { transfer(true); });
        return;
    }
}

QString TFTP::RemotePath()
{
    if (connected() && !m_busy)
        runStep([this] { m_remotePath = askRemotePath(); });
    return m_remotePath;
}

void TFTP::setRemotePath(const QString &path)
{
    if (!connected() && !m_busy) {
        m_remotePath = path;
        return;
    }
    runStep([this, path] { changeRemotePath(path); });
}

void TFTP::runStep(const std::function<void()> &step)
{
    if (m_busy)
        throw EFTP(BusyCode, QStringLiteral("The FTP client is busy with another step"));
    m_busy = true;
    m_interrupted = false;
    m_idleExpired = false;
    try {
        step();
    } catch (...) {
        // A failure in the middle of an exchange leaves the control
        // connection in an unknown state: it is dropped.
        if (m_inExchange)
            dropConnection();
        m_listener.reset();
        m_data.reset();
        m_idleTimer.stop();
        m_busy = false;
        throw;
    }
    m_idleTimer.stop();
    m_busy = false;
}

void TFTP::ensureLoggedOn()
{
    if (!connected())
        logon();
}

void TFTP::logon()
{
    if (!connected())
        connectToServer();
    if (m_user.isEmpty())
        return;
    drainExtraReplies();
    // A new USER starts the session again, and servers reset its type with it.
    m_typeInForce = 0;
    sendCommand(QStringLiteral("USER"), m_user);
    Reply reply = readReply();
    if (reply.code == 331) {
        sendCommand(QStringLiteral("PASS"), m_password);
        reply = readReply();
    }
    if (reply.code / 100 != 2)
        refused(reply);
}

void TFTP::logoff()
{
    if (!m_control)
        return;
    Reply reply;
    bool replied = false;
    try {
        if (connected()) {
            drainExtraReplies();
            sendCommand(QStringLiteral("QUIT"));
            reply = readReply();
            replied = true;
        }
    } catch (const EFTP &e) {
        // A server that hangs up on QUIT without a reply has logged us off.
        if (e.code() != ConnectionLostCode)
            throw;
    }
    m_inExchange = false;
    dropConnection();
    if (replied && reply.code / 100 != 2)
        refused(reply);
}

void TFTP::abortCommand()
{
    drainExtraReplies();
    sendCommand(QStringLiteral("ABOR"));
    const Reply reply = readReply();
    if (reply.code / 100 != 2)
        refused(reply);
}

QString TFTP::askRemotePath()
{
    drainExtraReplies();
    sendCommand(QStringLiteral("PWD"));
    const Reply reply = readReply();
    if (reply.code != 257)
        refused(reply);
    // 257 "<path>" comment, a quote inside the path doubled.
    const QString rest = reply.line.mid(4);
    if (!rest.startsWith(QLatin1Char('"')))
        return rest.section(QLatin1Char(' '), 0, 0);
    QString path;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('"')) {
            if (i + 1 < rest.size() && rest[i + 1] == QLatin1Char('"')) {
                path += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        path += rest[i];
    }
    return path;
}

void TFTP::changeRemotePath(const QString &path)
{
    drainExtraReplies();
    if (path == QLatin1String(".."))
        sendCommand(QStringLiteral("CDUP"));
    else
        sendCommand(QStringLiteral("CWD"), path);
    const Reply reply = readReply();
    if (reply.code / 100 != 2)
        refused(reply);
    m_remotePath = path;
}

void TFTP::connectToServer()
{
    const std::optional<HostPort> server = parseHostPort(m_remoteHost.trimmed(), kDefaultPort);
    if (!server)
        fail(BadHostCode, QStringLiteral("No valid remote host is set"));
    const QString host = server->host;
    const quint16 port = server->port;
    dropConnection();
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    trace(pitInfo, QStringLiteral("Connecting to %1").arg(where));

    m_control = std::make_unique<QTcpSocket>();
    QTcpSocket *s = m_control.get();
    s->setReadBufferSize(kControlBuffer);
    connect(s, &QTcpSocket::connected, this, &TFTP::wake);
    connect(s, &QTcpSocket::disconnected, this, &TFTP::wake);
    connect(s, &QTcpSocket::errorOccurred, this, &TFTP::wake);
    // Lines of a reply do not extend the time allowed for it.
    connect(s, &QTcpSocket::readyRead, this, &TFTP::wake);
    m_inExchange = true;
    m_wasConnected = false;

    bool expired = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this, &expired] {
        expired = true;
        wake();
    });
    m_idleTimer.stop();
    if (m_connectTimeoutMs > 0)
        connectTimer.start(m_connectTimeoutMs);
    // The data connection is announced with PORT, which carries an IPv4
    // address only.
    s->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    while (s->state() != QAbstractSocket::ConnectedState) {
        if (expired) {
            dropConnection();
            fail(ConnectTimeoutCode,
                 QStringLiteral("Connection to %1 timed out after %2").arg(where, durationText(m_connectTimeoutMs)));
        }
        if (s->state() == QAbstractSocket::UnconnectedState) {
            const QString why = s->errorString();
            dropConnection();
            fail(ConnectFailureCode, QStringLiteral("Cannot connect to %1: %2").arg(where, why));
        }
        wait();
    }
    connectTimer.stop();
    m_wasConnected = true;
    m_serverAddress = s->peerAddress();
    trace(pitInfo, QStringLiteral("Connected to %1").arg(where));
    m_replyLines = 0;
    m_replyBytes = 0;
    restartIdleTimer();

    const Reply greeting = readReply();
    if (greeting.code / 100 != 2) {
        dropConnection();
        refused(greeting);
    }
}

void TFTP::sendCommand(const QString &verb, const QString &argument)
{
    if (!isSafeCommandText(argument))
        fail(UnsafeArgumentCode,
             QStringLiteral("The argument of %1 holds a line break or a NUL character; nothing was sent").arg(verb));
    if (!connected()) {
        dropConnection();
        fail(ConnectionLostCode, QStringLiteral("Not connected to the server"));
    }
    const QString text = argument.isEmpty() ? verb : verb + QLatin1Char(' ') + argument;
    m_control->write(nameToBytes(text) + "\r\n");
    m_inExchange = true;
    m_replyLines = 0;
    m_replyBytes = 0;
    restartIdleTimer();
    trace(pitClient, verb == QLatin1String("PASS") ? QString::fromLatin1(kPasswordTrace) : text);
}

bool TFTP::lineWaiting() const
{
    return m_controlBuffer.contains('\n');
}

bool TFTP::replyWaiting() const
{
    // Bytes the socket holds count too: once its buffer is full, no further
    // notice comes until it is read.
    return lineWaiting() || (m_control && m_control->bytesAvailable() > 0);
}

bool TFTP::takeReplyLine(QString &line)
{
    if (m_control && !lineWaiting())
        m_controlBuffer += m_control->readAll();
    // What came and is not taken yet belongs to the reply being read (the
    // server sends nothing unasked): more than its limit allows ends it
    // now, so that a flood read ahead of the lines taken stays bounded.
    if (m_control && m_replyByteLimit > 0
        && m_replyBytes + m_controlBuffer.size() + m_control->bytesAvailable() > m_replyByteLimit + kMaxReplyLine) {
        dropConnection();
        fail(ReplyLimitCode,
             QStringLiteral("The server's reply ran past %1 bytes; the connection was closed").arg(m_replyByteLimit));
    }
    const qsizetype nl = m_controlBuffer.indexOf('\n');
    if (nl < 0) {
        if (m_controlBuffer.size() > kMaxReplyLine) {
            dropConnection();
            fail(BadReplyCode, QStringLiteral("The server sent a reply line that is too long"));
        }
        return false;
    }
    QByteArray raw = m_controlBuffer.left(nl);
    m_controlBuffer.remove(0, nl + 1);
    ++m_replyLines;
    m_replyBytes += nl + 1;
    if (raw.endsWith('\r'))
        raw.chop(1);
    line = decodeText(raw);
    return true;
}

bool TFTP::pollReply(Reply &out)
{
    // RFC 959: "ddd text", or a multi-line reply from "ddd-" to "ddd ".
    // One line per call: the caller lets window events run between lines.
    QString line;
    if (!takeReplyLine(line))
        return false;
    const auto tooLong = [this, &line](const QString &what) {
        trace(pitServer, line);
        dropConnection();
        fail(ReplyLimitCode, QStringLiteral("The server's reply ran past %1; the connection was closed").arg(what));
    };
    if (m_replyLineLimit > 0 && m_replyLines > m_replyLineLimit)
        tooLong(QStringLiteral("%1 lines").arg(m_replyLineLimit));
    if (m_replyByteLimit > 0 && m_replyBytes > m_replyByteLimit)
        tooLong(QStringLiteral("%1 bytes").arg(m_replyByteLimit));
    if (m_pendingCode == 0) {
        bool digits = line.size() >= 3;
        for (int i = 0; digits && i < 3; ++i)
            digits = line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('9');
        if (!digits || (line.size() > 3 && line[3] != QLatin1Char(' ') && line[3] != QLatin1Char('-'))) {
            trace(pitServer, line);
            dropConnection();
            fail(BadReplyCode, QStringLiteral("The server sent a reply that is not FTP"));
        }
        const int code = line.left(3).toInt();
        if (line.size() > 3 && line[3] == QLatin1Char('-')) {
            m_pendingCode = code;
            trace(pitServer, line);
            return false;
        }
        out = Reply{code, line};
    } else {
        const QString end = QString::number(m_pendingCode);
        if (line != end && !line.startsWith(end + QLatin1Char(' '))) {
            trace(pitServer, line);
            return false;
        }
        out = Reply{m_pendingCode, line};
        m_pendingCode = 0;
    }
    if (out.code / 100 != 1) {
        m_inExchange = false;
        if (m_beforeFinalReply)
            m_beforeFinalReply(out.code);
    }
    trace(pitServer, line);
    return true;
}

TFTP::Reply TFTP::readReply()
{
    // The reply that ends the exchange: preliminary (1xx) replies announce
    // another one.
    Reply reply;
    for (;;) {
        if (pollReply(reply) && reply.code / 100 != 1)
            return reply;
        if (replyWaiting()) {
            yieldToEvents();
            continue;
        }
        if (!connected()) {
            dropConnection();
            fail(ConnectionLostCode, QStringLiteral("The server closed the connection"));
        }
        wait();
    }
}

void TFTP::yieldToEvents()
{
    m_yieldTimer.start();
    wait();
}

void TFTP::refused(const Reply &reply)
{
    throw EFTP(reply.code, reply.line);
}

void TFTP::drainExtraReplies()
{
    if (m_extraReplies > 0)
        restartIdleTimer();
    while (m_extraReplies > 0) {
        m_inExchange = true;
        readReply();
        --m_extraReplies;
    }
}

void TFTP::openDataListener()
{
    bool v4 = false;
    const quint32 local = m_control->localAddress().toIPv4Address(&v4);
    if (!v4)
        fail(DataConnectionCode, QStringLiteral("The data connection needs an IPv4 address"));
    m_listener = std::make_unique<QTcpServer>();
    m_listener->setMaxPendingConnections(4);
    connect(m_listener.get(), &QTcpServer::newConnection, this, &TFTP::wake);
    if (!m_listener->listen(QHostAddress(local), 0)) {
        const QString why = m_listener->errorString();
        m_listener.reset();
        fail(DataConnectionCode, QStringLiteral("Cannot listen for the data connection: %1").arg(why));
    }
    m_dataClosed = false;
}

void TFTP::acceptDataConnections()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *s = m_listener->nextPendingConnection();
        if (s->peerAddress().isNull()) {
            // Gone before it was taken: nobody to refuse.
            s->abort();
            s->deleteLater();
            continue;
        }
        const QString from = QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
        if (m_data || !sameHost(s->peerAddress(), m_serverAddress)) {
            s->abort();
            s->deleteLater();
            trace(pitInfo, QStringLiteral("Refused a data connection from %1").arg(from));
            continue;
        }
        s->setParent(nullptr);
        s->setReadBufferSize(kDataChunk);
        m_data.reset(s);
        connect(s, &QTcpSocket::readyRead, this, [this] {
            restartIdleTimer();
            wake();
        });
        const auto ended = [this] {
            m_dataClosed = true;
            wake();
        };
        connect(s, &QTcpSocket::readChannelFinished, this, ended);
        connect(s, &QTcpSocket::disconnected, this, ended);
        connect(s, &QTcpSocket::errorOccurred, this, &TFTP::wake);
        trace(pitInfo, QStringLiteral("Data connection from %1").arg(from));
    }
    // One connection is accepted; later ones find nobody listening.
    if (m_data && m_listener)
        m_listener.reset();
}

void TFTP::beginTransfer(Transfer &t)
{
    if (t.started || !m_data)
        return;
    t.started = true;
    emit OnStartTransfer();
    if (!t.download)
        return;
    localFileStep(t, [this, &t] { t.file.open(m_localFile, nameToBytes(m_localFile)); });
}

void TFTP::localFileStep(Transfer &t, const std::function<void()> &step)
{
    // A local file that cannot be written is reported and leaves the old
    // file as it was; the transfer goes on.
    QString problem;
    try {
        step();
    } catch (const EInOutError &e) {
        problem = e.message();
    }
    if (!problem.isEmpty()) {
        t.file.drop();
        emit OnError(LocalFileCode, problem);
    }
}

void TFTP::pumpData(Transfer &t)
{
    if (!m_data || !t.started)
        return;
    // At most kDataChunk, the socket's buffer.
    const QByteArray chunk = m_data->readAll();
    if (chunk.isEmpty())
        return;
    t.received += chunk.size();
    if (t.download) {
        if (m_downloadByteLimit > 0 && t.received > m_downloadByteLimit)
            fail(DownloadLimitCode, QStringLiteral("The file is larger than %1 bytes; the transfer was broken off")
                                        .arg(m_downloadByteLimit));
        if (t.file.isOpen())
            localFileStep(t, [&t, &chunk] { t.file.write(chunk); });
    } else {
        if (t.received > ListingByteLimit)
            fail(ListingLimitCode, QStringLiteral("The listing is larger than %1 bytes").arg(ListingByteLimit));
        t.lineBuffer += chunk;
        listLines(t, false);
    }
    emit OnTransfer(t.received);
}

void TFTP::listLines(Transfer &t, bool last)
{
    qsizetype start = 0;
    for (;;) {
        qsizetype nl = -1;
        if (t.lineEnd == Transfer::crLfEnd) {
            nl = t.lineBuffer.indexOf("\r\n", start);
            if (nl >= 0)
                ++nl;
        } else {
            nl = t.lineBuffer.indexOf('\n', start);
        }
        if (nl < 0)
            break;
        if (t.lineEnd == Transfer::unknownEnd)
            t.lineEnd = nl > start && t.lineBuffer[nl - 1] == '\r' ? Transfer::crLfEnd : Transfer::lfEnd;
        const qsizetype end = t.lineEnd == Transfer::crLfEnd ? nl - 1 : nl;
        if (++t.names > ListingNameLimit)
            fail(ListingLimitCode, QStringLiteral("The listing holds more than %1 names").arg(ListingNameLimit));
        emit OnDirList(nameFromBytes(QByteArrayView(t.lineBuffer).sliced(start, end - start)));
        start = nl + 1;
    }
    t.lineBuffer.remove(0, start);
    if (t.lineBuffer.size() > ListingLineLimit)
        fail(ListingLimitCode,
             QStringLiteral("The server sent a listing line longer than %1 bytes").arg(ListingLineLimit));
    // The last line may lack its line end.
    if (last && !t.lineBuffer.isEmpty()) {
        emit OnDirList(nameFromBytes(t.lineBuffer));
        t.lineBuffer.clear();
    }
}

void TFTP::finishTransferFile(Transfer &t, bool complete)
{
    if (!complete) {
        t.file.drop(); // the old file stays
        return;
    }
    if (!t.download) {
        listLines(t, true);
        return;
    }
    if (t.file.isOpen())
        localFileStep(t, [&t] { t.file.commit(); });
}

void TFTP::transfer(bool download)
{
    ensureLoggedOn();
    drainExtraReplies();
    if (!isSafeCommandText(m_remoteFile))
        fail(UnsafeArgumentCode,
             QStringLiteral("The remote file name holds a line break or a NUL character; nothing was sent"));
    // The type stays in force on the connection: it is asked for when it
    // changes. Binary unless ASCII is chosen: a server's default type is
    // ASCII, in which some servers turn every LF into CR LF.
    const char wanted = m_transferMode == tmASCII ? 'A' : 'I';
    if (m_typeInForce != wanted) {
        sendCommand(QStringLiteral("TYPE"), QString(QLatin1Char(wanted)));
        const Reply reply = readReply();
        if (reply.code / 100 != 2)
            refused(reply);
        m_typeInForce = wanted;
    }

    openDataListener();
    const quint32 a = m_listener->serverAddress().toIPv4Address();
    const quint16 p = m_listener->serverPort();
    sendCommand(QStringLiteral("PORT"), QStringLiteral("%1,%2,%3,%4,%5,%6")
                                            .arg(a >> 24)
                                            .arg((a >> 16) & 0xFF)
                                            .arg((a >> 8) & 0xFF)
                                            .arg(a & 0xFF)
                                            .arg(p >> 8)
                                            .arg(p & 0xFF));
    Reply reply = readReply();
    if (reply.code / 100 != 2)
        refused(reply);

    Transfer t;
    t.download = download;
    // A completion reply that comes before the transfer was seen to begin
    // (the data came and went at once) is traced after its beginning.
    m_beforeFinalReply = [this, &t](int code) {
        if (code / 100 != 2 || t.started)
            return;
        if (m_listener && !m_data)
            m_listener->waitForNewConnection(0);
        acceptDataConnections();
        beginTransfer(t);
    };
    try {
        sendCommand(download ? QStringLiteral("RETR") : QStringLiteral("NLST"), m_remoteFile);
        bool preliminary = false;
        bool finished = false;
        for (;;) {
            acceptDataConnections();
            if (!finished && pollReply(reply)) {
                if (reply.code / 100 == 1)
                    preliminary = true;
                else
                    finished = true;
            }
            // The transfer begins with the server's preliminary reply or
            // with the first data, whichever comes first.
            if (m_data && (preliminary || (finished && reply.code / 100 == 2) || m_data->bytesAvailable() > 0))
                beginTransfer(t);
            pumpData(t);
            if (finished && reply.code / 100 != 2)
                refused(reply);
            const bool dataEnded = m_data && (m_dataClosed || m_data->state() == QAbstractSocket::UnconnectedState)
                                   && m_data->bytesAvailable() == 0;
            if (finished && t.started && dataEnded)
                break;
            if (m_data && m_data->error() != QAbstractSocket::UnknownSocketError
                && m_data->error() != QAbstractSocket::RemoteHostClosedError) {
                const QString why = m_data->errorString();
                fail(DataConnectionCode, QStringLiteral("The data connection failed: %1").arg(why));
            }
            if (!finished && !connected()) {
                dropConnection();
                fail(ConnectionLostCode, QStringLiteral("The server closed the connection"));
            }
            if ((!finished && replyWaiting()) || (m_data && t.started && m_data->bytesAvailable() > 0))
                yieldToEvents();
            else
                wait();
        }
        m_beforeFinalReply = nullptr;
        m_inExchange = false;
        m_listener.reset();
        m_data.reset();
        finishTransferFile(t, true);
    } catch (...) {
        m_beforeFinalReply = nullptr;
        m_listener.reset();
        m_data.reset();
        finishTransferFile(t, false);
        if (t.started)
            emitQuietly([this] { emit OnEndTransfer(); });
        throw;
    }
    emit OnEndTransfer();
}

void TFTP::wait()
{
    checkWaitState();
    // The client is never destroyed during a step (see the header).
    m_wait.wait(this);
    checkWaitState();
}

void TFTP::checkWaitState()
{
    if (m_interrupted) {
        m_interrupted = false;
        dropConnection();
        fail(InterruptedCode, interruptedText());
    }
    if (m_idleExpired) {
        m_idleExpired = false;
        // A server that keeps sending lines without ending its reply.
        const bool replying = m_replyLines > 0 && m_inExchange;
        dropConnection();
        const QString limit = durationText(m_idleTimeoutMs);
        if (replying)
            fail(ReplyTimeoutCode, QStringLiteral("The server's reply did not end within %1").arg(limit));
        fail(ReplyTimeoutCode, QStringLiteral("No reply from the server for %1").arg(limit));
    }
}

void TFTP::setIdleTimeoutMs(int ms)
{
    m_idleTimeoutMs = ms;
    if (m_idleTimer.isActive()) {
        m_idleTimer.stop();
        restartIdleTimer();
    }
}

void TFTP::restartIdleTimer()
{
    if (m_busy && m_idleTimeoutMs > 0)
        m_idleTimer.start(m_idleTimeoutMs);
}

void TFTP::wake() { m_wait.wake(); }

void TFTP::dropConnection()
{
    m_listener.reset();
    if (m_data)
        m_data->abort();
    m_data.reset();
    m_dataClosed = false;
    // A connection that never opened was never there to close.
    const bool had = m_control != nullptr && m_wasConnected;
    m_wasConnected = false;
    if (m_control)
        m_control->abort();
    m_control.reset();
    m_controlBuffer.clear();
    m_pendingCode = 0;
    m_typeInForce = 0;
    m_extraReplies = 0;
    m_inExchange = false;
    if (had)
        emitQuietly([this] { trace(pitInfo, QStringLiteral("Disconnected")); });
}

void TFTP::trace(PITrail direction, const QString &message)
{
    emit OnFirePITrail(int(direction), message);
}

void TFTP::fail(int code, const QString &description)
{
    throw EFTP(code, description);
}
