#include "platform/base/ftp.h"
#include "platform/base/datetext.h"

#include "platform/base/escape.h"
#include "platform/base/textfile.h"

#include <QEventLoop>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <exception>

namespace {

constexpr quint16 kDefaultPort = 21;
constexpr qsizetype kMaxReplyLine = 64 * 1024;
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

// "host", "host:port" or "[v6]:port".
bool splitHost(const QString &text, QString &host, quint16 &port)
{
    const QString t = text.trimmed();
    port = kDefaultPort;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        host = t.section(QLatin1Char(':'), 0, 0);
        portText = t.section(QLatin1Char(':'), 1);
    } else {
        host = t;
    }
    if (host.isEmpty())
        return false;
    if (!portText.isNull()) {
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        port = quint16(p);
    }
    return true;
}

} // namespace

// One transfer (listing or download) under way.
struct TFTP::Transfer {
    bool download = false;
    bool started = false;     // OnStartTransfer was emitted
    qint64 received = 0;
    std::unique_ptr<QSaveFile> file;
    bool fileFailed = false;  // the local file was reported through OnError
    QByteArray lineBuffer;    // listing: the line not yet complete
    bool sawCrLf = false;
};

TFTP::TFTP(QObject *parent) : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_idleExpired = true;
        wake();
    });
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
    QString host;
    quint16 port = kDefaultPort;
    if (!splitHost(m_remoteHost, host, port))
        fail(BadHostCode, QStringLiteral("No valid remote host is set"));
    dropConnection();
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    trace(pitInfo, QStringLiteral("Connecting to %1").arg(where));

    m_control = std::make_unique<QTcpSocket>();
    QTcpSocket *s = m_control.get();
    connect(s, &QTcpSocket::connected, this, &TFTP::wake);
    connect(s, &QTcpSocket::disconnected, this, &TFTP::wake);
    connect(s, &QTcpSocket::errorOccurred, this, &TFTP::wake);
    connect(s, &QTcpSocket::readyRead, this, [this] {
        restartIdleTimer();
        wake();
    });
    m_inExchange = true;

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
    m_serverAddress = s->peerAddress();
    trace(pitInfo, QStringLiteral("Connected to %1").arg(where));
    restartIdleTimer();

    Reply greeting = readReply();
    while (greeting.code / 100 == 1)
        greeting = readReply();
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
    m_control->write(text.toUtf8() + "\r\n");
    m_inExchange = true;
    restartIdleTimer();
    trace(pitClient, verb == QLatin1String("PASS") ? QString::fromLatin1(kPasswordTrace) : text);
}

bool TFTP::takeReplyLine(QString &line)
{
    if (m_control)
        m_controlBuffer += m_control->readAll();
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
    if (raw.endsWith('\r'))
        raw.chop(1);
    line = decodeText(raw);
    return true;
}

bool TFTP::pollReply(Reply &out)
{
    // RFC 959: "ddd text", or a multi-line reply from "ddd-" to "ddd ".
    QString line;
    while (takeReplyLine(line)) {
        trace(pitServer, line);
        if (m_pendingCode == 0) {
            bool digits = line.size() >= 3;
            for (int i = 0; digits && i < 3; ++i)
                digits = line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('9');
            if (!digits || (line.size() > 3 && line[3] != QLatin1Char(' ') && line[3] != QLatin1Char('-'))) {
                dropConnection();
                fail(BadReplyCode, QStringLiteral("The server sent a reply that is not FTP"));
            }
            const int code = line.left(3).toInt();
            if (line.size() > 3 && line[3] == QLatin1Char('-')) {
                m_pendingCode = code;
                continue;
            }
            out = Reply{code, line};
        } else {
            const QString end = QString::number(m_pendingCode);
            if (line != end && !line.startsWith(end + QLatin1Char(' ')))
                continue;
            out = Reply{m_pendingCode, line};
            m_pendingCode = 0;
        }
        if (out.code / 100 != 1)
            m_inExchange = false;
        return true;
    }
    return false;
}

TFTP::Reply TFTP::readReply()
{
    Reply reply;
    for (;;) {
        if (pollReply(reply))
            return reply;
        if (!connected()) {
            dropConnection();
            fail(ConnectionLostCode, QStringLiteral("The server closed the connection"));
        }
        wait();
    }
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
        const QString from = QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
        if (m_data || !sameHost(s->peerAddress(), m_serverAddress)) {
            s->abort();
            s->deleteLater();
            trace(pitInfo, QStringLiteral("Refused a data connection from %1").arg(from));
            continue;
        }
        s->setParent(nullptr);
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

void TFTP::pumpData(Transfer &t)
{
    if (!m_data || !t.started)
        return;
    const QByteArray chunk = m_data->readAll();
    if (chunk.isEmpty())
        return;
    t.received += chunk.size();
    if (t.download) {
        if (t.file && !t.fileFailed && t.file->write(chunk) != chunk.size()) {
            t.fileFailed = true;
            const QString why = t.file->errorString();
            t.file->cancelWriting();
            emit OnError(LocalFileCode, QStringLiteral("Cannot write file \"%1\". %2").arg(m_localFile, why));
        }
    } else {
        t.lineBuffer += chunk;
        qsizetype end;
        while ((end = t.lineBuffer.indexOf("\r\n")) >= 0) {
            const QString name = decodeText(t.lineBuffer.left(end));
            t.lineBuffer.remove(0, end + 2);
            t.sawCrLf = true;
            emit OnDirList(name);
        }
    }
    emit OnTransfer(t.received);
}

void TFTP::finishTransferFile(Transfer &t, bool complete)
{
    if (!complete) {
        t.file.reset(); // removes the temporary file
        return;
    }
    if (t.download) {
        if (t.file && !t.fileFailed && !t.file->commit()) {
            t.fileFailed = true;
            emit OnError(LocalFileCode,
                         QStringLiteral("Cannot write file \"%1\". %2").arg(m_localFile, t.file->errorString()));
        }
        t.file.reset();
        return;
    }
    // The listing's last line may lack its line end; a listing without any
    // CR LF comes from a server that ends its lines with LF alone.
    if (t.lineBuffer.isEmpty())
        return;
    QList<QByteArray> lines;
    if (t.sawCrLf) {
        lines << t.lineBuffer;
    } else {
        lines = t.lineBuffer.split('\n');
        if (lines.last().isEmpty())
            lines.removeLast();
    }
    t.lineBuffer.clear();
    for (const QByteArray &raw : lines)
        emit OnDirList(decodeText(raw));
}

void TFTP::transfer(bool download)
{
    ensureLoggedOn();
    drainExtraReplies();
    if (!isSafeCommandText(m_remoteFile))
        fail(UnsafeArgumentCode,
             QStringLiteral("The remote file name holds a line break or a NUL character; nothing was sent"));
    if (m_transferMode != tmDefault) {
        sendCommand(QStringLiteral("TYPE"), m_transferMode == tmBinary ? QStringLiteral("I") : QStringLiteral("A"));
        const Reply reply = readReply();
        if (reply.code / 100 != 2)
            refused(reply);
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
    try {
        sendCommand(download ? QStringLiteral("RETR") : QStringLiteral("NLST"), m_remoteFile);
        bool preliminary = false;
        bool finished = false;
        for (;;) {
            acceptDataConnections();
            while (!finished && pollReply(reply)) {
                if (reply.code / 100 == 1)
                    preliminary = true;
                else
                    finished = true;
            }
            // The transfer begins with the server's preliminary reply or
            // with the first data, whichever comes first.
            if (m_data && !t.started
                && (preliminary || (finished && reply.code / 100 == 2) || m_data->bytesAvailable() > 0)) {
                t.started = true;
                emit OnStartTransfer();
                if (download) {
                    t.file = std::make_unique<QSaveFile>(m_localFile);
                    // Unbuffered, so that a short write (a full disk) shows
                    // at once instead of being lost in a buffer flush.
                    if (!t.file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                        t.fileFailed = true;
                        const QString why = t.file->errorString();
                        t.file.reset();
                        emit OnError(LocalFileCode, QStringLiteral("Cannot create file \"%1\". %2").arg(m_localFile, why));
                    }
                }
            }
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
            wait();
        }
        m_inExchange = false;
        m_listener.reset();
        m_data.reset();
        finishTransferFile(t, true);
    } catch (...) {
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
    // Something that happened since the last wait (a handler may have run
    // an event loop of its own meanwhile) ends this one at once, so that the
    // caller looks again.
    checkWaitState();
    if (!m_woken) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    m_woken = false;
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
        dropConnection();
        fail(ReplyTimeoutCode, QStringLiteral("No reply from the server for %1").arg(durationText(m_idleTimeoutMs)));
    }
}

void TFTP::restartIdleTimer()
{
    if (m_busy && m_idleTimeoutMs > 0)
        m_idleTimer.start(m_idleTimeoutMs);
}

void TFTP::wake()
{
    m_woken = true;
    if (m_loop)
        m_loop->quit();
}

void TFTP::dropConnection()
{
    m_listener.reset();
    if (m_data)
        m_data->abort();
    m_data.reset();
    m_dataClosed = false;
    const bool had = m_control != nullptr;
    if (m_control)
        m_control->abort();
    m_control.reset();
    m_controlBuffer.clear();
    m_pendingCode = 0;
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
