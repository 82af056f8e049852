#pragma once
// HTTP client used for the submission requests (HTTP1) and the rank checker
// (HTTP2). A request runs inside setAction(httpGet / httpPost): the call
// returns when the request is over and lets window events run meanwhile.
//
// The client speaks HTTP/1.0 through libcurl's multi interface, driven by the
// Qt event loop (CurlDriver: socket notifiers, and a timer for libcurl's
// time-outs); while a request waits, a local event loop runs, so timers,
// window events and nested handlers keep running. No sleeping and no polling.
//
// Request: User-Agent "devSoft's HTTP Component V1.0", redirects are never
// followed, a POST carries Content-Type (ContentType without its line breaks,
// left out when empty), Content-Length and the Body; a GET carries no body.
// Every request goes out on a connection of its own, which is closed when the
// request is over (never kept for the next one, also when a server offers
// to keep it open).
//
// Proxy: while ProxyServer is not empty every request goes to that host on
// ProxyPort, with the full address in the request line (an https address
// through a CONNECT tunnel); while it is empty the client connects directly
// (proxy environment variables are ignored either way). ProxyServer must be
// a host name or an address alone (blanks around it do not count): a text
// with a scheme, a port, a user or a path in it fails the request with
// "5: Proxy server "<text>" is not a host name or address", so that nothing
// in it can choose another port or kind of proxy than the settings say. Port
// 0 fails the request with "7: Cannot connect to the proxy server on port 0".
//
// Events (emitted while the request waits, never from inside libcurl, so a
// handler may run its own event loop or assign httpIdle):
//   OnStartTransfer  the status line and the headers of the origin server's
//                    2xx reply are read and the body begins (a proxy's
//                    answer to CONNECT and interim 1xx replies give none);
//   OnTransfer       body bytes arrived (running byte count, the bytes that
//                    came since the last OnTransfer, 256 KB at most). The
//                    piece is valid for the call; a handler that keeps it
//                    keeps its own copy;
//   OnEndTransfer    the transfer is over and its connection closed. It comes
//                    exactly once after every OnStartTransfer, also when the
//                    body is cut short by an error, a time-out or httpIdle,
//                    and never without one (a reply that fails on its status,
//                    or a request that fails before a reply, has no events).
//                    It is emitted just before setAction returns or raises.
//
// Failures raise EHTTP "<code>: <text>":
//   151  a final reply whose status does not begin with '2' (101 included):
//        the text is the status line after its protocol word, e.g.
//        "151: 302 Found", with control characters turned into blanks and
//        cut to 200 characters;
//   152  a request was started while this client is still busy with one;
//   8    the reply ended before the end of its headers, e.g.
//        "8: The reply ended within its headers ("404 Not Found")";
//   otherwise libcurl's error number with a readable text, among them
//   5 and 7 (proxy settings above), 6 (unknown host), 7 (cannot connect /
//   refused), 18 (body cut short), 28 (time-outs: the connection attempt,
//   no data going either way for idleTimeoutMs, or the whole request taking
//   longer than totalTimeoutMs), 42 ("Request aborted" by httpIdle), 52 (empty
//   reply), 56 (connection reset), 63 (a reply body longer than
//   maxBodyBytes; the pieces up to the limit have been delivered).
//
// Destroying the client while a request of it waits (its owner deleted by a
// window event, or a handler deleting it) aborts the request: setAction then
// raises "42: Request aborted" without touching the destroyed client and
// without further events.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class CurlDriver;

class THTTP : public QObject {
    Q_OBJECT
public:
    enum HttpAction { httpIdle, httpGet, httpPost, httpResetHeaders };

    // Code of a failure on the reply's status, and of a request started
    // while another one of the same client is under way.
    static constexpr int StatusFailureCode = 151;
    static constexpr int BusyFailureCode = 152;
    // True for the failure texts of the three 302 answers that send the
    // browser elsewhere: "151: 302 Found", "151: 302 Moved Temporarily" and
    // "151: 302 Document Found".
    static bool isFoundRedirect(const QString &errorMessage);

    explicit THTTP(QObject *parent = nullptr);
    ~THTTP() override;

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }
    QString ProxyServer() const { return m_proxyServer; }
    void setProxyServer(const QString &server) { m_proxyServer = server; }
    uint16_t ProxyPort() const { return m_proxyPort; }
    void setProxyPort(uint16_t port) { m_proxyPort = port; }
    QString ContentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QByteArray Body() const { return m_body; }
    void setBody(const QByteArray &body) { m_body = body; }
    // Setting it to true makes sure the network library is initialised for
    // the process (once, whatever the number of clients); false only clears
    // the flag.
    bool WinsockLoaded() const { return m_winsockLoaded; }
    void setWinsockLoaded(bool loaded);

    // Time allowed for connecting (name lookup included), and the longest
    // time a connected request may go without data going either way:
    // nothing received, and nothing of the request taken by the server (an
    // upload to a server that reads slowly goes on as long as it reads).
    // Both in milliseconds; 30 s and 60 s by default. 0 or less lifts the
    // client's own limit (a connection attempt still ends after libcurl's
    // 300 s). The time-out's message is "No data received for <time>".
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    // The longest time one request may take from start to end, whatever
    // arrives meanwhile (a server that sends a byte now and then), in
    // milliseconds; 2 minutes by default, 0 or less for no limit.
    int totalTimeoutMs() const { return m_totalTimeoutMs; }
    void setTotalTimeoutMs(int ms) { m_totalTimeoutMs = ms; }
    // The most body bytes one reply may bring; a longer body ends the
    // request with error 63. 16 MB by default, 0 or less for no limit.
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    // Runs the action: httpGet / httpPost send a request and return when it is
    // over (raising EHTTP on failure); httpIdle aborts the request under way
    // (the waiting httpGet / httpPost then raises "42: Request aborted");
    // httpResetHeaders forgets address, content type and body. Settings
    // changed while a request runs apply to the next request.
    void setAction(HttpAction action);
    // True while a request is under way (false again when OnEndTransfer
    // comes, so its handlers may start the next request).
    bool busy() const { return m_busy; }

signals:
    void OnStartTransfer();
    void OnTransfer(qint64 bytesSoFar, const QByteArray &piece);
    void OnEndTransfer();

private:
    void perform(bool post);
    void setupEasy();
    QByteArray proxyAddress() const;
    void configureRequest(bool post, const QByteArray &proxy);
    void abortRequest(int code, const QString &text);
    void failFromResult(int rc);
    bool deliverEvents();
    void fail(int code, const QString &text);
    void onIdleTimer();
    void onTotalTimer();
    friend struct THTTPGlue;  // libcurl's callbacks

    QString m_url;
    QString m_proxyServer;
    uint16_t m_proxyPort = 80;
    QString m_contentType;
    QByteArray m_body;
    bool m_winsockLoaded = false;
    int m_connectTimeoutMs = 30000;
    int m_idleTimeoutMs = 60000;
    int m_totalTimeoutMs = 120000;
    qint64 m_maxBodyBytes = 16 * 1024 * 1024;

    // The event-loop driving of libcurl, the easy handle (kept between
    // requests) and the request under way.
    std::unique_ptr<CurlDriver> m_driver;
    void *m_easy = nullptr;
    void *m_headerList = nullptr;
    bool m_busy = false;
    bool m_aborted = false;  // httpIdle (or a time-out) ended the request
    bool m_connected = false;
    bool m_headersDone = false;  // of a 2xx final reply: body bytes count
    bool m_startPending = false;  // OnStartTransfer is due
    bool m_started = false;  // OnStartTransfer was emitted
    int m_failureCode = 0;
    QString m_failureText;
    QByteArray m_statusLine;
    QByteArray m_sentBody;
    // Body bytes received and not yet delivered: libcurl's callbacks append
    // to it, and it goes to the OnTransfer handlers as one piece once libcurl
    // has returned. It takes turns with m_spare, so that their memory serves
    // all pieces.
    QByteArray m_inbox;
    QByteArray m_spare;
    bool m_bodyHeld = false;  // libcurl holds bytes back until the inbox is emptied
    qint64 m_received = 0;
    std::vector<char> m_errorBuffer;
    QTimer m_idleTimer;
    QTimer m_totalTimer;  // from the start of the request
    QElapsedTimer m_lastActivity;  // since data last went either way
    qint64 m_lastUnacknowledged = 0;  // bytes sent and not yet taken, when last seen
};
