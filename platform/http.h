#pragma once
// HTTP client used for the submission requests (HTTP1) and the rank checker
// (HTTP2). A request runs inside setAction(httpGet / httpPost): the call
// returns when the request is over and lets window events run meanwhile.
//
// The client speaks HTTP/1.0 through libcurl's multi interface, driven by the
// Qt event loop (socket notifiers and a timer); while a request waits, a
// local QEventLoop runs, so timers, window events and nested handlers keep
// running. No sleeping and no polling.
//
// Request: User-Agent "devSoft's HTTP Component V1.0", redirects are never
// followed, a POST carries Content-Type (ContentType, left out when empty),
// Content-Length and the Body; a GET carries no body. While ProxyServer is not
// empty every request goes to ProxyServer:ProxyPort with the full address in
// the request line; while it is empty the client connects directly (proxy
// environment variables are ignored either way).
//
// Events (always emitted from the event loop, never from inside libcurl, so a
// handler may run its own event loop or assign httpIdle):
//   OnStartTransfer  the status line and the headers of a 2xx reply are read
//                    and the body begins;
//   OnTransfer       a piece of the body arrived (running byte count, piece);
//   OnEndTransfer    the transfer is over and its connection closed. It comes
//                    exactly once after every OnStartTransfer, also when the
//                    body is cut short by an error, a time-out or httpIdle,
//                    and never without one (a reply that fails on its status,
//                    or a request that fails before a reply, has no events).
//                    It is emitted just before setAction returns or raises.
//
// Failures raise EHTTP "<code>: <text>":
//   151  a reply whose status does not begin with '2': the text is the status
//        line after its protocol word, e.g. "151: 302 Found";
//   152  a request was started while this client is still busy with one;
//   otherwise libcurl's error number with a readable text, among them
//   6 (unknown host), 7 (cannot connect / refused), 28 (time-outs: the
//   connection attempt, or no data received for idleTimeoutMs),
//   42 ("Request aborted" by httpIdle).
//
// The client must not be destroyed while a request of it is under way.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;
class QSocketNotifier;

class THTTP : public QObject {
    Q_OBJECT
public:
    enum HttpAction { httpIdle, httpGet, httpPost, httpResetHeaders };

    // Code of a failure on the reply's status, and of a request started
    // while another one of the same client is under way.
    static constexpr int StatusFailureCode = 151;
    static constexpr int BusyFailureCode = 152;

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
    // time a connected request may go without receiving anything. Both in
    // milliseconds; 30 s and 60 s by default. 0 or less lifts the client's
    // own limit (a connection attempt still ends after libcurl's 300 s).
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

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
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    struct Event {
        bool start = false;  // OnStartTransfer, else a body piece
        qint64 total = 0;
        QByteArray piece;
    };

    void perform(bool post);
    void setupMulti();
    void configureRequest(bool post);
    void abortRequest(int code, const QString &text);
    void detachTransfer();
    void processCurl();
    void deliverEvents();
    void finish();
    void fail(int code, const QString &text);
    void onSocketReady(int fd, int direction);
    void onCurlTimer();
    QString timeoutText(int ms) const;
    friend struct THTTPGlue;  // libcurl's callbacks

    QString m_url;
    QString m_proxyServer;
    uint16_t m_proxyPort = 80;
    QString m_contentType;
    QByteArray m_body;
    bool m_winsockLoaded = false;
    int m_connectTimeoutMs = 30000;
    int m_idleTimeoutMs = 60000;

    // libcurl handles (kept between requests) and the request under way.
    void *m_multi = nullptr;
    void *m_easy = nullptr;
    void *m_headerList = nullptr;
    bool m_attached = false;
    bool m_busy = false;
    bool m_finished = false;  // the request's outcome is known
    bool m_connected = false;
    bool m_headersDone = false;
    bool m_started = false;  // OnStartTransfer was emitted
    int m_failureCode = 0;
    QString m_failureText;
    QByteArray m_statusLine;
    QByteArray m_sentBody;
    QByteArray m_sentUrl;
    qint64 m_received = 0;
    std::deque<Event> m_events;
    std::vector<char> m_errorBuffer;
    QEventLoop *m_loop = nullptr;
    QTimer m_curlTimer;
    QTimer m_idleTimer;
    std::map<int, SocketWatch> m_sockets;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};
