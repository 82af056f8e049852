// The FTP client against the loopback FTP peer (tests/peers/ftpserver.py).
#include "platform/base/ftp.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/ftppeer.h"
#include "tests/support/qtry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kFileA = "[Engine]\r\nName=A\r\nURL=http://a.example/add\r\n";
const QByteArray kFileB = "[Engine]\r\nName=B\r\n";

// What the client reported, in order.
struct Events {
    QStringList trace;   // "CLIENT: ...", "SERVER: ...", "INFO: ..."
    QStringList order;   // "start", "transfer", "end", "error"
    QStringList listed;
    QList<int> errors;
    QStringList errorTexts;
    qint64 lastTotal = 0;
    QObject context;

    explicit Events(TFTP &ftp)
    {
        QObject::connect(&ftp, &TFTP::OnFirePITrail, &context, [this](int direction, const QString &message) {
            static const char *const prefix[] = {"CLIENT: ", "SERVER: ", "INFO: "};
            trace << QString::fromLatin1(prefix[direction]) + message;
        });
        QObject::connect(&ftp, &TFTP::OnStartTransfer, &context, [this] { order << QStringLiteral("start"); });
        QObject::connect(&ftp, &TFTP::OnTransfer, &context, [this](qint64 total) {
            if (order.isEmpty() || order.last() != QLatin1String("transfer"))
                order << QStringLiteral("transfer");
            lastTotal = total;
        });
        QObject::connect(&ftp, &TFTP::OnEndTransfer, &context, [this] { order << QStringLiteral("end"); });
        QObject::connect(&ftp, &TFTP::OnError, &context, [this](int code, const QString &text) {
            order << QStringLiteral("error");
            errors << code;
            errorTexts << text;
        });
        QObject::connect(&ftp, &TFTP::OnDirList, &context, [this](const QString &name) { listed << name; });
    }
};

// The client's own time limits stay (30 s to connect, 60 s for a reply): a
// loaded machine may hold the peer for seconds.
void setUp(TFTP &ftp, const FtpPeer &peer)
{
    ftp.setUser(FtpPeer::user());
    ftp.setPassword(FtpPeer::password());
    ftp.setRemoteHost(peer.host());
}

// The last entry; empty when there is none.
QString lastOf(const QStringList &list)
{
    return list.isEmpty() ? QString() : list.last();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

// The port of a traced "PORT h1,h2,h3,h4,p1,p2" command.
quint16 announcedPort(const QString &portCommand)
{
    const QStringList parts = portCommand.mid(5).split(QLatin1Char(','));
    return quint16(parts[4].toUInt() * 256 + parts[5].toUInt());
}

int failureCode(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EFTP &e) {
        return e.code();
    }
    return 0;
}

} // namespace

TEST(FtpClient, LogonListDownloadFoldersAndLogoff)
{
    FtpPeer peer;
    peer.put(QStringLiteral("b.vrx"), kFileB);
    peer.put(QStringLiteral("a.vrx"), kFileA);
    peer.put(QStringLiteral("sub/c.vrx"), kFileB);
    QTemporaryDir local;
    TFTP ftp;
    Events ev(ftp);
    setUp(ftp, peer);

    ftp.setAction(TFTP::ftpLogon);
    EXPECT_TRUE(ftp.connected());
    EXPECT_EQ(ftp.RemotePath(), QStringLiteral("/"));
    ftp.setAction(TFTP::ftpListDirectory);
    EXPECT_EQ(ev.listed, (QStringList{QStringLiteral("a.vrx"), QStringLiteral("b.vrx"), QStringLiteral("sub")}));

    // A download replaces the local file with exactly the server's bytes.
    const QString target = local.filePath(QStringLiteral("a.vrx"));
    writeFile(target, "old content that is longer than the new one ........................");
    ev.order.clear();
    ftp.setRemoteFile(QStringLiteral("a.vrx"));
    ftp.setLocalFile(target);
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(target), kFileA);
    EXPECT_EQ(ev.order, (QStringList{QStringLiteral("start"), QStringLiteral("transfer"), QStringLiteral("end")}));
    EXPECT_EQ(ev.lastTotal, kFileA.size());

    // Folders: CWD, CDUP for "..", and a refused CWD with the reply line.
    ftp.setRemotePath(QStringLiteral("/sub"));
    EXPECT_EQ(ftp.RemotePath(), QStringLiteral("/sub"));
    ftp.setRemotePath(QStringLiteral(".."));
    EXPECT_EQ(ftp.RemotePath(), QStringLiteral("/"));
    try {
        ftp.setRemotePath(QStringLiteral("/nosuch"));
        ADD_FAILURE() << "CWD into a missing folder succeeded";
    } catch (const EFTP &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("550: 550 "))) << e.message().toStdString();
    }

    // The binary type, asked for before the first transfer, stays in force.
    ftp.setTransferMode(TFTP::tmBinary);
    ftp.setRemoteFile(QStringLiteral("b.vrx"));
    ftp.setLocalFile(local.filePath(QStringLiteral("b.vrx")));
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("b.vrx"))), kFileB);

    ftp.setAction(TFTP::ftpLogoff);
    EXPECT_FALSE(ftp.connected());
    ftp.setAction(TFTP::ftpLogoff); // nothing when not connected

    const QStringList commands = peer.commands();
    const QStringList verbs = [&] {
        QStringList v;
        for (const QString &c : commands)
            v << c.section(QLatin1Char(' '), 0, 0);
        return v;
    }();
    EXPECT_EQ(verbs, (QStringList{"USER", "PASS", "PWD", "TYPE", "PORT", "NLST", "PORT", "RETR", "CWD", "PWD", "CDUP",
                                  "PWD", "CWD", "PORT", "RETR", "QUIT"}));
    EXPECT_TRUE(commands.contains(QStringLiteral("TYPE I")));
    // The data connection is announced on the control connection's address.
    for (const QString &c : commands.filter(QRegularExpression(QStringLiteral("^PORT "))))
        EXPECT_TRUE(c.startsWith(QLatin1String("PORT 127,0,0,1,"))) << c.toStdString();
    // The password command is traced masked; the password appears nowhere.
    EXPECT_TRUE(ev.trace.contains(QStringLiteral("CLIENT: PASS ********")));
    EXPECT_TRUE(ev.trace.filter(FtpPeer::password()).isEmpty());
    EXPECT_TRUE(ev.trace.filter(QRegularExpression(QStringLiteral("^SERVER: 2"))).size() > 5);
}

// The peer sends files as common servers do: in the ASCII type, a server's
// default, every LF becomes CR LF. Default and Binary ask for the binary type
// and get the file byte for byte; ASCII asks for ASCII. The type stays in
// force on the connection and is asked for again only when it changes.
TEST(FtpClient, TransferModesAgainstAServerThatConvertsLineEnds)
{
    const QByteArray file = "[Engine]\r\nName=A\r\nLF only\nend";
    const QByteArray converted = "[Engine]\r\r\nName=A\r\r\nLF only\r\nend";
    struct Step {
        TFTP::TransferModes mode;
        QStringList commands; // TYPE and RETR
        QByteArray arrives;
    } steps[] = {
        {TFTP::tmDefault, {"TYPE I", "RETR a.vrx"}, file},
        {TFTP::tmDefault, {"RETR a.vrx"}, file},
        {TFTP::tmASCII, {"TYPE A", "RETR a.vrx"}, converted},
        {TFTP::tmBinary, {"TYPE I", "RETR a.vrx"}, file},
        {TFTP::tmASCII, {"TYPE A", "RETR a.vrx"}, converted},
        {TFTP::tmDefault, {"TYPE I", "RETR a.vrx"}, file},
    };
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), file);
    QTemporaryDir local;
    TFTP ftp;
    setUp(ftp, peer);
    ftp.setRemoteFile(QStringLiteral("a.vrx"));
    ftp.setLocalFile(local.filePath(QStringLiteral("a.vrx")));
    ftp.setAction(TFTP::ftpLogon);
    const auto typesAndFetches = [&] {
        return peer.commands().filter(QRegularExpression(QStringLiteral("^(TYPE|RETR) ")));
    };
    int step = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(step++);
        const qsizetype before = typesAndFetches().size();
        ftp.setTransferMode(s.mode);
        ftp.setAction(TFTP::ftpDownload);
        EXPECT_EQ(readFile(local.filePath(QStringLiteral("a.vrx"))), s.arrives);
        EXPECT_EQ(typesAndFetches().mid(before), s.commands);
    }

    // A logon on the open connection starts the session again, and the
    // server's type is its default again: the next transfer asks anew.
    ftp.setAction(TFTP::ftpLogon);
    const qsizetype relogged = typesAndFetches().size();
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("a.vrx"))), file);
    EXPECT_EQ(typesAndFetches().mid(relogged), (QStringList{"TYPE I", "RETR a.vrx"}));

    // A new connection has no type in force: the first transfer asks again.
    ftp.setAction(TFTP::ftpLogoff);
    ftp.setTransferMode(TFTP::tmDefault);
    const qsizetype before = typesAndFetches().size();
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("a.vrx"))), file);
    EXPECT_EQ(typesAndFetches().mid(before), (QStringList{"TYPE I", "RETR a.vrx"}));
}

TEST(FtpClient, CommandArgumentsWithLineBreaksAreNeverSent)
{
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kFileA);
    QTemporaryDir local;
    TFTP ftp;
    setUp(ftp, peer);
    ftp.setAction(TFTP::ftpLogon);
    const int before = int(peer.commands().size());

    for (const QString &name : {QStringLiteral("a.vrx\r\nDELE a.vrx"), QStringLiteral("a.vrx\nDELE a.vrx"),
                                QStringLiteral("a.vrx\rDELE a.vrx"), QString(QStringLiteral("a.vrx")) + QChar(0)}) {
        SCOPED_TRACE(name.toStdString());
        ftp.setRemoteFile(name);
        ftp.setLocalFile(local.filePath(QStringLiteral("out")));
        EXPECT_EQ(failureCode([&] { ftp.setAction(TFTP::ftpDownload); }), TFTP::UnsafeArgumentCode);
        EXPECT_EQ(failureCode([&] { ftp.setAction(TFTP::ftpListDirectory); }), TFTP::UnsafeArgumentCode);
        EXPECT_EQ(failureCode([&] { ftp.setRemotePath(name); }), TFTP::UnsafeArgumentCode);
        EXPECT_TRUE(ftp.connected());
    }
    EXPECT_EQ(peer.commands().size(), before); // nothing went out
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("out"))));

    // The connection is still in step.
    ftp.setRemoteFile(QStringLiteral("a.vrx"));
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("out"))), kFileA);

    // A user name with a line break is refused before USER is sent.
    TFTP other;
    setUp(other, peer);
    other.setUser(QStringLiteral("vexlor\r\nSITE x"));
    EXPECT_EQ(failureCode([&] { other.setAction(TFTP::ftpLogon); }), TFTP::UnsafeArgumentCode);
    EXPECT_TRUE(peer.commands().filter(QStringLiteral("SITE")).isEmpty());
}

TEST(FtpClient, DataConnectionIsAcceptedFromTheServerOnly)
{
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kFileA);
    QTemporaryDir local;
    TFTP ftp;
    Events ev(ftp);
    setUp(ftp, peer);
    ftp.setAction(TFTP::ftpLogon);

    // Another local address races the server to the announced port.
    QTcpSocket intruder;
    QObject::connect(&ftp, &TFTP::OnFirePITrail, &intruder, [&](int direction, const QString &message) {
        if (direction != TFTP::pitClient || !message.startsWith(QLatin1String("PORT ")))
            return;
        const quint16 port = announcedPort(message);
        ASSERT_TRUE(intruder.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        intruder.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        intruder.waitForConnected(2000);
    });
    ftp.setRemoteFile(QStringLiteral("a.vrx"));
    ftp.setLocalFile(local.filePath(QStringLiteral("a.vrx")));
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("a.vrx"))), kFileA);
    QTRY_COMPARE(intruder.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(intruder.bytesAvailable(), 0);
    EXPECT_EQ(ev.trace.filter(QStringLiteral("INFO: Data connection from 127.0.0.1:")).size(), 1);
}

TEST(FtpClient, BrokenTransferKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Case {
        const char *option;
        int code;
        bool stillConnected;
    };
    for (const Case &c : {Case{"--cut", 426, true}, Case{"--drop", TFTP::ConnectionLostCode, false}}) {
        SCOPED_TRACE(c.option);
        FtpPeer peer({QString::fromLatin1(c.option), QStringLiteral("a.vrx:10")});
        peer.put(QStringLiteral("a.vrx"), kFileA);
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("a.vrx"));
        writeFile(target, "old engine data\r\n");
        TFTP ftp;
        Events ev(ftp);
        setUp(ftp, peer);
        ftp.setRemoteFile(QStringLiteral("a.vrx"));
        ftp.setLocalFile(target);
        try {
            ftp.setAction(TFTP::ftpDownload);
            ADD_FAILURE() << "a broken transfer succeeded";
        } catch (const EFTP &e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(target), QByteArray("old engine data\r\n"));
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.vrx")});
        EXPECT_EQ(ev.order.value(0), QStringLiteral("start"));
        EXPECT_EQ(ev.order.count(QStringLiteral("end")), 1);
        EXPECT_EQ(lastOf(ev.order), QStringLiteral("end"));
        EXPECT_EQ(ftp.connected(), c.stillConnected);
        EXPECT_FALSE(ftp.busy());
    }
}

TEST(FtpClient, SilentServerTimesOutAndIdleInterrupts)
{
    FtpPeer peer({QStringLiteral("--silent")});
    TFTP ftp;
    setUp(ftp, peer);

    ftp.setIdleTimeoutMs(300);
    try {
        ftp.setAction(TFTP::ftpLogon);
        ADD_FAILURE() << "a server that never greets was logged on to";
    } catch (const EFTP &e) {
        EXPECT_EQ(e.message(), QStringLiteral("304: No reply from the server for 300 ms"));
    }
    EXPECT_FALSE(ftp.connected());

    // ftpIdle from a handler that runs while the step waits for the
    // greeting interrupts it; a step started meanwhile is refused.
    ftp.setIdleTimeoutMs(60000);
    int nested = 0;
    bool nestedTried = false;
    QObject::connect(&ftp, &TFTP::OnFirePITrail, &ftp, [&](int direction, const QString &message) {
        if (direction != TFTP::pitInfo || !message.startsWith(QLatin1String("Connected to ")))
            return;
        if (nestedTried) {
            nested = failureCode([&] { ftp.setAction(TFTP::ftpDownload); });
        }
        ftp.setAction(TFTP::ftpIdle);
    });
    EXPECT_EQ(failureCode([&] { ftp.setAction(TFTP::ftpListDirectory); }), TFTP::InterruptedCode);
    EXPECT_FALSE(ftp.connected());
    EXPECT_FALSE(ftp.busy());
    nestedTried = true;
    EXPECT_EQ(failureCode([&] { ftp.setAction(TFTP::ftpLogon); }), TFTP::InterruptedCode);
    EXPECT_EQ(nested, TFTP::BusyCode);
    EXPECT_FALSE(ftp.busy());
}

TEST(FtpClient, AbortWhileIdleAndWhileAStepWaits)
{
    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kFileA);
    TFTP ftp;
    Events ev(ftp);
    setUp(ftp, peer);
    ftp.setAction(TFTP::ftpAbort); // not connected: nothing
    ftp.setAction(TFTP::ftpLogon);
    ftp.setAction(TFTP::ftpAbort);
    EXPECT_TRUE(ev.trace.contains(QStringLiteral("CLIENT: ABOR")));
    EXPECT_TRUE(lastOf(ev.trace).startsWith(QStringLiteral("SERVER: 225 "))) << lastOf(ev.trace).toStdString();

    // An ABOR sent from a handler while PWD waits: its reply comes after
    // PWD's and is taken before the next command.
    bool sent = false;
    QObject::connect(&ftp, &TFTP::OnFirePITrail, &ftp, [&](int direction, const QString &message) {
        if (!sent && direction == TFTP::pitClient && message == QLatin1String("PWD")) {
            sent = true;
            ftp.setAction(TFTP::ftpAbort);
        }
    });
    EXPECT_EQ(ftp.RemotePath(), QStringLiteral("/"));
    ev.listed.clear();
    ftp.setAction(TFTP::ftpListDirectory);
    EXPECT_EQ(ev.listed, QStringList{QStringLiteral("a.vrx")});
    EXPECT_EQ(peer.commands().filter(QStringLiteral("ABOR")).size(), 2);
}

TEST(FtpClient, LocalFileProblemsAreReportedAndTheDownloadGoesOn)
{
    FtpPeer peer;
    QByteArray big;
    for (int i = 0; i < 200; ++i)
        big += "Line of engine data number " + QByteArray::number(i) + "\r\n";
    peer.put(QStringLiteral("big.vrx"), big);
    QTemporaryDir local;
    TFTP ftp;
    Events ev(ftp);
    setUp(ftp, peer);

    // A missing folder.
    ftp.setRemoteFile(QStringLiteral("big.vrx"));
    ftp.setLocalFile(local.filePath(QStringLiteral("missing/big.vrx")));
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(ev.errors, QList<int>{TFTP::LocalFileCode});
    EXPECT_EQ(lastOf(ev.order), QStringLiteral("end"));

    // A full disk: the old file stays whole.
    const QString target = local.filePath(QStringLiteral("big.vrx"));
    writeFile(target, "old\r\n");
    ev.errors.clear();
    ev.errorTexts.clear();
    ftp.setLocalFile(target);
    {
        FileSizeLimit full(512);
        ftp.setAction(TFTP::ftpDownload);
    }
    EXPECT_EQ(ev.errors, QList<int>{TFTP::LocalFileCode});
    ASSERT_EQ(ev.errorTexts.size(), 1);
    EXPECT_EQ(ev.errorTexts[0], QStringLiteral("Cannot write file \"%1\": File too large. The file was left as it was.")
                                    .arg(target));
    EXPECT_EQ(readFile(target), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.vrx")});
    EXPECT_TRUE(ftp.connected());

    // A read-only file stays as it is, as the stored files do (for root too).
    ev.errorTexts.clear();
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(ev.errorTexts, QStringList{QStringLiteral("Cannot create file \"%1\": the file is read-only. The file "
                                                        "was left as it was.").arg(target)});
    EXPECT_EQ(readFile(target), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.vrx")});
}

// Whatever the server sends, memory stays bounded: a listing line, a listing
// and a download each have a limit, past which the step fails at once (no
// more than one socket buffer, 256 KB, beyond it) with the connection
// dropped and the old file kept.
TEST(FtpClient, EndlessListingsAndDownloadsStopAtTheirLimits)
{
    constexpr qint64 kBuffer = 256 * 1024;
    struct Case {
        const char *what;
        QStringList options;
        bool download;
        QString failure;
        qint64 mostReceived;
    } cases[] = {
        {"listing line without breaks", {QStringLiteral("--endless-listing"), QStringLiteral("x")}, false,
         QStringLiteral("313: The server sent a listing line longer than 65536 bytes"), TFTP::ListingLineLimit + kBuffer},
        {"listing without end", {QStringLiteral("--endless-listing"), QStringLiteral("name.vrx\r\n")}, false,
         QStringLiteral("313: The listing holds more than 100000 names"), TFTP::ListingNameLimit * 10 + kBuffer},
        {"download without end", {QStringLiteral("--endless"), QStringLiteral("a.vrx")}, true,
         QStringLiteral("314: The file is larger than 1048576 bytes; the transfer was broken off"), 1024 * 1024 + kBuffer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FtpPeer peer(c.options);
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("a.vrx"));
        writeFile(target, "old engine data\r\n");
        TFTP ftp;
        Events ev(ftp);
        setUp(ftp, peer);
        ftp.setDownloadByteLimit(1024 * 1024);
        ftp.setRemoteFile(c.download ? QStringLiteral("a.vrx") : QString());
        ftp.setLocalFile(target);
        try {
            ftp.setAction(c.download ? TFTP::ftpDownload : TFTP::ftpListDirectory);
            ADD_FAILURE() << "an endless transfer ended";
        } catch (const EFTP &e) {
            EXPECT_EQ(e.message(), c.failure);
        }
        EXPECT_LE(ev.lastTotal, c.mostReceived);
        EXPECT_LE(ev.listed.size(), TFTP::ListingNameLimit);
        EXPECT_FALSE(ftp.connected());
        EXPECT_EQ(lastOf(ev.order), QStringLiteral("end"));
        EXPECT_EQ(readFile(target), QByteArray("old engine data\r\n"));
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.vrx")});
    }
}

// A listed name keeps its bytes, UTF-8 or not.
TEST(FtpClient, NamesAsBytesRoundTrip)
{
    for (const QByteArray &bytes : {QByteArray("caf\xE9.vrx"), QByteArray("caf\xC3\xA9.vrx"), QByteArray("\xC3"),
                                    QByteArray("a\xED\xA0\x80" "b"), QByteArray("\xF0\x9F\x98\x80\xFF")}) {
        const QString name = TFTP::nameFromBytes(bytes);
        EXPECT_EQ(TFTP::nameToBytes(name), bytes) << bytes.toHex().constData();
    }
    EXPECT_EQ(TFTP::nameFromBytes("caf\xC3\xA9.vrx"), QStringLiteral("caf\u00E9.vrx"));
}

// The trace names only what happened: no "Disconnected" for a connection
// that never opened, no refusal of a data connection whose peer is gone.
TEST(FtpClient, TraceKeepsToWhatHappened)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TFTP unreachable;
    Events refused(unreachable);
    unreachable.setRemoteHost(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(failureCode([&] { unreachable.setAction(TFTP::ftpLogon); }), TFTP::ConnectFailureCode);
    EXPECT_TRUE(refused.trace.filter(QStringLiteral("Disconnected")).isEmpty()) << refused.trace.join('|').toStdString();

    FtpPeer peer;
    peer.put(QStringLiteral("a.vrx"), kFileA);
    QTemporaryDir local;
    TFTP ftp;
    Events ev(ftp);
    setUp(ftp, peer);
    ftp.setAction(TFTP::ftpLogon);
    // A connection to the announced port that is reset before it is taken.
    QObject::connect(&ftp, &TFTP::OnFirePITrail, &ftp, [&](int direction, const QString &message) {
        if (direction != TFTP::pitClient || !message.startsWith(QLatin1String("PORT ")))
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(announcedPort(message));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    });
    ftp.setRemoteFile(QStringLiteral("a.vrx"));
    ftp.setLocalFile(local.filePath(QStringLiteral("a.vrx")));
    ftp.setAction(TFTP::ftpDownload);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("a.vrx"))), kFileA);
    EXPECT_TRUE(ev.trace.filter(QStringLiteral("from :")).isEmpty()) << ev.trace.join('|').toStdString();
}

// Between steps the control connection stays open: what a server sends
// unasked meanwhile is not read without bound: the server is made to wait.
TEST(FtpClient, UnaskedFloodBetweenStepsIsNotReadWithoutBound)
{
    FtpPeer peer({QStringLiteral("--flood"), QStringLiteral("pass:unasked")});
    TFTP ftp;
    setUp(ftp, peer);
    ftp.setAction(TFTP::ftpLogon);
    // Until the flood has ended (64 MB) or has stood still for three
    // seconds (it has filled the buffers that are not read: a peer held up
    // by a busy machine stalls for less); kHangMs at most.
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still;
    still.start();
    for (qint64 before = -1; peer.flooded() < 64 << 20 && still.elapsed() < 3000 && clock.elapsed() < kHangMs;) {
        QTest::qWait(50);
        if (peer.flooded() != before) {
            before = peer.flooded();
            still.start();
        }
    }
    EXPECT_LT(peer.flooded(), 32 << 20);
}
