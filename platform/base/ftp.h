#pragma once
// FTP client used by the data-file update: a small RFC 959 client on Qt's
// sockets. Each step runs inside setAction(): the call returns when the step
// is over and lets window events run meanwhile (a local QEventLoop, woken by
// the sockets and the time-out timers; no sleeping, no polling).
//
// Steps:
//   ftpLogon          connects to RemoteHost ("host" or "host:port", port 21
//                     by default) when not connected, sends USER when User is
//                     not empty and PASS after a 331 reply;
//   ftpLogoff         QUIT and disconnect when connected, nothing otherwise;
//   ftpListDirectory  NLST with RemoteFile (the current folder when empty);
//                     one OnDirList per listed line;
//   ftpDownload       RETR with RemoteFile into LocalFile;
//   ftpAbort          ABOR (from a nested handler while a step waits, the
//                     command is only sent: the waiting step receives the
//                     server's answer);
//   ftpIdle           interrupts the step under way (it fails with
//                     InterruptedCode and the connection is dropped).
// A step that needs a connection logs on first when there is none.
// Transfers use a data connection the client listens for on the control
// connection's local address and announces with PORT (active mode only); it
// accepts one connection, from the server's address only. A transfer runs in
// the binary type (TYPE I) unless TransferMode is tmASCII (TYPE A): in the
// type a server takes by default, ASCII, some servers turn every LF into
// CR LF. TYPE is sent when the type in force on the connection is another
// one (or none yet).
//
// A download replaces LocalFile only when the whole file has arrived (data
// connection closed and a 226 or 250 reply): it is written through
// AtomicFileWriter (platform/base/textfile.h), committed on completion and
// dropped otherwise. A local file that cannot be created or written is
// reported through OnError with the writer's failure text and does not fail
// the download.
//
// Names keep their bytes: a listed name is read as UTF-8, and each byte that
// is not part of UTF-8 stands for itself as the character U+DC80 + (byte -
// 0x80) (nameFromBytes). RemoteFile and LocalFile are turned back into bytes
// the same way (nameToBytes), so RETR sends a listed name as it was listed
// and the local file gets the same bytes.
//
// Bounded: a reply (its preliminary replies included) may run to
// replyLineLimit() lines and replyByteLimit() bytes, a listing line to
// ListingLineLimit bytes, a listing to ListingByteLimit bytes and
// ListingNameLimit names, a download to downloadByteLimit() bytes; past any,
// the step fails (a download as a broken transfer: the old file stays). The
// reply loop takes one line at a time and lets window events run between
// lines, so a server that floods the connection with lines neither freezes
// the window nor delays ftpIdle.
//
// Events are emitted from inside the step's call (never from a socket
// callback), so a handler may run event loops of its own or assign ftpIdle;
// an exception a handler raises ends the step with that exception (the
// connection is dropped when an exchange was under way).
//
// Failures raise EFTP "<number>: <description>": for a command the server
// refuses, the number is the reply code and the description the server's
// reply line ("530: 530 Login incorrect."); the client's own failures use the
// codes below. Command arguments (user, password, names, paths) holding CR,
// LF or NUL are refused with UnsafeArgumentCode before anything is sent. The
// password never appears in a trace line or a failure text: the PASS line is
// traced as "PASS ********".
//
// The client must not be destroyed while a step of it is under way.
#include "platform/base/exceptions.h"
#include "platform/base/loopwait.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A failed FTP step: "<number>: <description>".
class EFTP : public Exception {
public:
    EFTP(int code, const QString &description)
        : Exception(QStringLiteral("%1: %2").arg(code).arg(description)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class TFTP : public QObject {
    Q_OBJECT
public:
    enum FtpAction { ftpIdle, ftpAbort, ftpLogon, ftpLogoff, ftpListDirectory, ftpDownload };
    enum TransferModes { tmDefault, tmASCII, tmBinary };
    // Direction of an OnFirePITrail line.
    enum PITrail { pitClient, pitServer, pitInfo };

    // The client's own failure numbers (a refused command uses its reply code).
    static constexpr int InterruptedCode = 301;     // ftpIdle
    static constexpr int ConnectFailureCode = 302;  // host not found, connection refused
    static constexpr int ConnectTimeoutCode = 303;  // connectTimeoutMs passed
    static constexpr int ReplyTimeoutCode = 304;    // idleTimeoutMs without a reply or data
    static constexpr int ConnectionLostCode = 305;  // the server closed the connection
    static constexpr int BadReplyCode = 306;        // a reply that does not follow RFC 959
    static constexpr int BusyCode = 307;            // a step started while another one runs
    static constexpr int UnsafeArgumentCode = 308;  // CR, LF or NUL in a command argument
    static constexpr int DataConnectionCode = 309;  // the data connection failed
    static constexpr int BadHostCode = 310;         // RemoteHost empty or with a bad port
    static constexpr int LocalFileCode = 311;       // OnError: local file cannot be created or written
    static constexpr int ReplyLimitCode = 312;      // a reply longer than the reply limits
    static constexpr int ListingLimitCode = 313;    // a listing line or a listing past its limit
    static constexpr int DownloadLimitCode = 314;   // a download larger than downloadByteLimit()

    static constexpr qsizetype ListingLineLimit = 64 * 1024;
    static constexpr qsizetype ListingByteLimit = 16 * 1024 * 1024;
    static constexpr int ListingNameLimit = 100000;

    // A name as bytes and back (see above).
    static QString nameFromBytes(QByteArrayView bytes);
    static QByteArray nameToBytes(const QString &name);

    // The description of InterruptedCode.
    static QString interruptedText() { return QStringLiteral("Interrupted"); }

    explicit TFTP(QObject *parent = nullptr);
    ~TFTP() override;

    QString User() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    QString Password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString RemoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString RemoteFile() const { return m_remoteFile; }
    void setRemoteFile(const QString &file) { m_remoteFile = file; }
    QString LocalFile() const { return m_localFile; }
    void setLocalFile(const QString &file) { m_localFile = file; }
    TransferModes TransferMode() const { return m_transferMode; }
    void setTransferMode(TransferModes mode) { m_transferMode = mode; }

    // The server's current folder: asked with PWD when connected and no step
    // is under way (raises EFTP when that fails); the last known folder
    // otherwise.
    QString RemotePath();
    // While connected, changes the server's folder (CDUP for "..", CWD
    // otherwise) and raises EFTP when the server refuses; while not
    // connected only remembers the text.
    void setRemotePath(const QString &path);

    // Sockets need no loading here; the flag is kept for the trace.
    bool WinsockLoaded() const { return m_winsockLoaded; }
    void setWinsockLoaded(bool loaded) { m_winsockLoaded = loaded; }
    // Description of the socket library and its state.
    QString WinsockInfo() const;
    QString WinsockStatus() const;

    // Time allowed for connecting (name lookup included), and the longest
    // time a step may wait for the whole reply to a command (the greeting
    // included) while no data arrive: lines of a reply that has not ended do
    // not extend it, data of a transfer do. Milliseconds; 30 s and 60 s by
    // default; 0 or less waits without limit. A reply limit set while a step
    // waits counts from then on.
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int ms);

    // Limits of a reply (1,000 lines, 256 KB by default) and of a download
    // (256 MB by default); 0 or less: no limit.
    int replyLineLimit() const { return m_replyLineLimit; }
    qsizetype replyByteLimit() const { return m_replyByteLimit; }
    void setReplyLimits(int lines, qsizetype bytes)
    {
        m_replyLineLimit = lines;
        m_replyByteLimit = bytes;
    }
    qint64 downloadByteLimit() const { return m_downloadByteLimit; }
    void setDownloadByteLimit(qint64 bytes) { m_downloadByteLimit = bytes; }

    void setAction(FtpAction action);

    bool connected() const;
    // True while a step runs.
    bool busy() const { return m_busy; }

signals:
    void OnFirePITrail(int direction, const QString &message);
    void OnStartTransfer();
    void OnTransfer(qint64 bytesTransferred);
    void OnEndTransfer();
    void OnError(int errorCode, const QString &description);
    void OnDirList(const QString &entry);

private:
    struct Reply {
        int code = 0;
        QString line; // the last line, as received
    };
    struct Transfer;

    void runStep(const std::function<void()> &step);
    void ensureLoggedOn();
    void logon();
    void logoff();
    void abortCommand();
    void transfer(bool download);
    QString askRemotePath();
    void changeRemotePath(const QString &path);

    void connectToServer();
    void sendCommand(const QString &verb, const QString &argument = QString());
    bool pollReply(Reply &out);
    Reply readReply();
    bool lineWaiting() const;
    bool replyWaiting() const;
    void yieldToEvents();
    [[noreturn]] void refused(const Reply &reply);
    void drainExtraReplies();
    bool takeReplyLine(QString &line);
    void openDataListener();
    void acceptDataConnections();
    void beginTransfer(Transfer &t);
    void localFileStep(Transfer &t, const std::function<void()> &step);
    void pumpData(Transfer &t);
    void listLines(Transfer &t, bool last);
    void finishTransferFile(Transfer &t, bool complete);

    void wait();
    void checkWaitState();
    void restartIdleTimer();
    void wake();
    void dropConnection();
    void trace(PITrail direction, const QString &message);
    [[noreturn]] void fail(int code, const QString &description);

    QString m_user;
    QString m_password;
    QString m_remoteHost;
    QString m_remoteFile;
    QString m_localFile;
    QString m_remotePath;
    TransferModes m_transferMode = tmDefault;
    bool m_winsockLoaded = false;
    int m_connectTimeoutMs = 30000;
    int m_idleTimeoutMs = 60000;
    int m_replyLineLimit = 1000;
    qsizetype m_replyByteLimit = 256 * 1024;
    qint64 m_downloadByteLimit = qint64(256) * 1024 * 1024;

    std::unique_ptr<QTcpSocket> m_control;
    QHostAddress m_serverAddress;
    QByteArray m_controlBuffer;
    int m_pendingCode = 0;       // code of a multi-line reply being read
    int m_replyLines = 0;        // lines and bytes of the reply being read
    qsizetype m_replyBytes = 0;
    // Called with the code of a reply that ends an exchange, before its
    // last line is traced.
    std::function<void(int)> m_beforeFinalReply;
    bool m_wasConnected = false; // the control connection was established
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<QTcpSocket> m_data;
    bool m_dataClosed = false;
    int m_extraReplies = 0;      // replies still to come for a nested ABOR
    char m_typeInForce = 0;      // the session's TYPE ('A', 'I'), 0 until asked for after a logon

    bool m_busy = false;
    bool m_inExchange = false;   // a command was sent whose reply is not complete
    bool m_interrupted = false;
    bool m_idleExpired = false;
    LoopWait m_wait;
    QTimer m_idleTimer;
    QTimer m_yieldTimer;
};
