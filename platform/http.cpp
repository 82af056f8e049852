#include "platform/http.h"

#include "platform/exceptions.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>
#include <curl/curl.h>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <utility>

namespace {

const char *const kUserAgent = "devSoft's HTTP Component V1.0";

// Texts that come from the other side (a status line) or from the settings
// are cut to this length in a failure message.
constexpr qsizetype kMaxQuotedText = 200;

// The most memory the body buffer keeps between requests.
constexpr qsizetype kMaxKeptBuffer = 1024 * 1024;

// The library is initialised once for the whole process, on the first
// request or the first WinsockLoaded := true, whichever comes first.
CURLcode loadCurl()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

// A text fit for a one-line message: every control character (line breaks,
// escape sequences, DEL, C1 codes) becomes a blank.
QString withoutControls(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

QString quoted(const QString &text) { return withoutControls(text.left(kMaxQuotedText)); }

QString failureMessage(int code, const QString &text)
{
    return QStringLiteral("%1: %2").arg(code).arg(withoutControls(text));
}

// The status line after its protocol word, as a failure message shows it.
QString statusText(const QByteArray &status) { return quoted(QString::fromLatin1(status)); }

// "100 Continue" and the like: an interim reply after which the final one
// comes. 101 (another protocol takes over the connection) is no such reply.
bool isInterim(const QByteArray &status)
{
    return status.size() >= 3 && status[0] == '1' && !status.startsWith("101")
           && (status.size() == 3 || status[3] == ' ');
}

CURL *easyOf(void *p) { return static_cast<CURL *>(p); }
CURLM *multiOf(void *p) { return static_cast<CURLM *>(p); }

} // namespace

// libcurl's callbacks. None of them runs user code: they note what arrived,
// and the events are emitted after libcurl has returned.
struct THTTPGlue {
    static int socket(CURL *, curl_socket_t s, int what, void *userp, void *)
    {
        auto *h = static_cast<THTTP *>(userp);
        if (what == CURL_POLL_REMOVE) {
            auto it = h->m_sockets.find(s);
            if (it != h->m_sockets.end()) {
                // A notifier may be the very one whose signal is being
                // handled, so it is only disabled here and freed after the
                // request.
                for (auto *n : {&it->second.read, &it->second.write}) {
                    if (*n) {
                        (*n)->setEnabled(false);
                        h->m_retired.push_back(std::move(*n));
                    }
                }
                h->m_sockets.erase(it);
            }
            return 0;
        }
        THTTP::SocketWatch &w = h->m_sockets[s];
        const bool wantRead = what & CURL_POLL_IN;
        w.wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w.read) {
            w.read = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
            QObject::connect(w.read.get(), &QSocketNotifier::activated, h,
                             [h, s] { h->onSocketReady(s, CURL_CSELECT_IN); });
        }
        if (w.read)
            w.read->setEnabled(wantRead);
        // A socket that is to be written to (a connection attempt, mostly)
        // gets its notifier after libcurl has returned, unless it turns out
        // ready by then (THTTP::runCurl).
        if (w.write)
            w.write->setEnabled(w.wantWrite);
        else if (w.wantWrite)
            h->m_writeWaits.push_back(s);
        return 0;
    }

    static void watchWrites(THTTP *h, curl_socket_t s)
    {
        auto it = h->m_sockets.find(s);
        if (it == h->m_sockets.end() || !it->second.wantWrite || it->second.write)
            return;
        THTTP::SocketWatch &w = it->second;
        w.write = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Write);
        QObject::connect(w.write.get(), &QSocketNotifier::activated, h,
                         [h, s] { h->onSocketReady(s, CURL_CSELECT_OUT); });
    }

    static int timer(CURLM *, long timeoutMs, void *userp)
    {
        auto *h = static_cast<THTTP *>(userp);
        if (timeoutMs < 0)
            h->m_curlTimer.stop();
        else
            h->m_curlTimer.start(int(timeoutMs));
        return 0;
    }

    // Header lines of the origin server's replies: a proxy's answer to
    // CONNECT is kept away by CURLOPT_SUPPRESS_CONNECT_HEADERS.
    static size_t header(char *data, size_t size, size_t count, void *userp)
    {
        auto *h = static_cast<THTTP *>(userp);
        const size_t len = size * count;
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(len));
        if (line.startsWith("HTTP/")) {
            // A new status line (an interim 1xx reply may come before the
            // final one).
            const qsizetype blank = line.indexOf(' ');
            h->m_statusLine = blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
            h->m_headersDone = false;
            return len;
        }
        if (line == "\r\n" || line == "\n") {
            if (isInterim(h->m_statusLine))
                return len;
            if (!h->m_statusLine.startsWith('2')) {
                h->fail(THTTP::StatusFailureCode, statusText(h->m_statusLine));
                return 0; // ends the transfer, the body is of no interest
            }
            h->m_headersDone = true;
            h->m_startPending = true;
        }
        return len;
    }

    static size_t write(char *data, size_t size, size_t count, void *userp)
    {
        auto *h = static_cast<THTTP *>(userp);
        const size_t len = size * count;
        if (h->m_headersDone && len > 0) {
            h->m_inbox.append(data, qsizetype(len));
            h->m_received += qint64(len);
        }
        return len;
    }

    // Called once the connection (to the server, or through the proxy)
    // stands, just before the request is sent.
    static int prereq(void *userp, char *, char *, int, int)
    {
        auto *h = static_cast<THTTP *>(userp);
        h->m_connected = true;
        if (h->m_idleTimeoutMs > 0) {
            h->m_lastActivity.start();
            h->m_idleTimer.start(h->m_idleTimeoutMs);
        }
        return CURL_PREREQFUNC_OK;
    }
};

THTTP::THTTP(QObject *parent) : QObject(parent)
{
    m_curlTimer.setSingleShot(true);
    m_curlTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_curlTimer, &QTimer::timeout, this, &THTTP::onCurlTimer);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &THTTP::onIdleTimer);
}

THTTP::~THTTP()
{
    // A request of this client may be waiting below: its loop ends, and
    // perform() sees that the client is gone.
    if (m_loop)
        m_loop->quit();
    m_curlTimer.stop();
    m_idleTimer.stop();
    if (m_multi) {
        if (m_attached)
            curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, nullptr);
    }
    for (auto &[fd, w] : m_sockets) {
        for (auto *n : {&w.read, &w.write}) {
            if (*n)
                m_retired.push_back(std::move(*n));
        }
    }
    m_sockets.clear();
    // When a handler deletes the client while one of its notifiers signals,
    // that notifier is freed once its signal is over.
    for (auto &n : m_retired) {
        n->setEnabled(false);
        if (m_notifierDepth > 0)
            n.release()->deleteLater();
    }
    m_retired.clear();
    if (m_easy)
        curl_easy_cleanup(easyOf(m_easy));
    if (m_multi)
        curl_multi_cleanup(multiOf(m_multi));
    curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
}

void THTTP::setWinsockLoaded(bool loaded)
{
    if (loaded)
        loadCurl();
    m_winsockLoaded = loaded;
}

void THTTP::setAction(HttpAction action)
{
    switch (action) {
    case httpIdle:
        abortRequest(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("Request aborted"));
        break;
    case httpResetHeaders:
        m_url.clear();
        m_contentType.clear();
        m_body.clear();
        break;
    case httpGet:
        perform(false);
        break;
    case httpPost:
        perform(true);
        break;
    }
}

void THTTP::setupMulti()
{
    if (const CURLcode rc = loadCurl(); rc != CURLE_OK)
        throw EHTTP(failureMessage(rc, QString::fromUtf8(curl_easy_strerror(rc))));
    if (!m_multi) {
        CURLM *multi = curl_multi_init();
        if (!multi)
            throw EHTTP(failureMessage(CURLE_OUT_OF_MEMORY,
                                       QStringLiteral("The network library could not be set up")));
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &THTTPGlue::socket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &THTTPGlue::timer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        m_multi = multi;
    }
    if (!m_easy) {
        m_easy = curl_easy_init();
        if (!m_easy)
            throw EHTTP(failureMessage(CURLE_OUT_OF_MEMORY,
                                       QStringLiteral("The network library could not be set up")));
    }
}

// The proxy as libcurl gets it, "http://<host>:<port>", built from the host
// alone, so that nothing typed into the server text (a scheme such as
// "socks5://", a port, a user) overrides the kind of proxy or the port.
// Empty without a proxy; raises EHTTP for a text that is no host.
QByteArray THTTP::proxyAddress() const
{
    if (m_proxyServer.isEmpty())
        return {};
    const QString text = m_proxyServer.trimmed();
    QString host;
    QString bare = text;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    if (!bare.isEmpty() && address.setAddress(bare) && address.scopeId().isEmpty()) {
        host = address.protocol() == QAbstractSocket::IPv6Protocol
                   ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                   : address.toString();
    } else if (!text.startsWith(QLatin1Char('['))) {
        static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_.])?$"));
        const QString ace = QString::fromLatin1(QUrl::toAce(text));
        if (hostName.match(ace).hasMatch() && !ace.contains(QLatin1String("..")))
            host = ace;
    }
    if (host.isEmpty())
        throw EHTTP(failureMessage(CURLE_COULDNT_RESOLVE_PROXY,
                                   QStringLiteral("Proxy server \"%1\" is not a host name or address")
                                       .arg(quoted(m_proxyServer))));
    if (m_proxyPort == 0)
        throw EHTTP(failureMessage(CURLE_COULDNT_CONNECT,
                                   QStringLiteral("Cannot connect to the proxy server on port 0")));
    return QStringLiteral("http://%1:%2").arg(host).arg(m_proxyPort).toLatin1();
}

void THTTP::configureRequest(bool post, const QByteArray &proxy)
{
    CURL *e = easyOf(m_easy);
    curl_easy_reset(e);
    m_errorBuffer.assign(CURL_ERROR_SIZE + 1, '\0');
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_URL, m_url.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection of its own for every request, closed when it is over.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    // An empty proxy text switches the proxy off, environment included; an
    // empty exception list makes every request use the proxy when one is set.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!proxy.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP_1_0));
        // The proxy's answer to CONNECT is no reply of the origin server.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    if (m_connectTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &THTTPGlue::header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THTTPGlue::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &THTTPGlue::prereq);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

    curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    if (post) {
        // A line break in the type would end the header line early and let
        // the rest pass for headers of its own.
        QByteArray type = m_contentType.toUtf8();
        type.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        // "Content-Type:" alone keeps libcurl from adding its own.
        const QByteArray line = type.isEmpty() ? QByteArray("Content-Type:") : "Content-Type: " + type;
        headers = curl_slist_append(headers, line.constData());
        m_sentBody = m_body; // stays put while the request runs
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_sentBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_sentBody.constData());
    } else {
        m_sentBody.clear();
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    m_headerList = headers;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
}

void THTTP::perform(bool post)
{
    if (m_busy)
        throw EHTTP(failureMessage(BusyFailureCode,
                                   QStringLiteral("The HTTP client is still busy with another request")));
    setupMulti();
    const QByteArray proxy = proxyAddress();

    m_finished = false;
    m_connected = false;
    m_headersDone = false;
    m_startPending = false;
    m_started = false;
    m_failureCode = 0;
    m_failureText.clear();
    m_statusLine.clear();
    m_received = 0;
    m_inbox.resize(0);
    m_writeWaits.clear();
    configureRequest(post, proxy);

    if (const CURLMcode mc = curl_multi_add_handle(multiOf(m_multi), easyOf(m_easy)); mc != CURLM_OK)
        throw EHTTP(failureMessage(mc, QString::fromUtf8(curl_multi_strerror(mc))));
    m_attached = true;
    m_busy = true;

    const QPointer<THTTP> self(this);
    {
        QEventLoop loop;
        m_loop = &loop;
        if (!m_finished)
            loop.exec();
    }
    // Destroyed while it waited: its destructor has taken the request down.
    if (!self)
        throw EHTTP(failureMessage(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("Request aborted")));

    m_loop = nullptr;
    detachTransfer();
    // The body buffer is kept for the next request (a fresh one per request
    // would cost more than the request itself), unless a burst made it big.
    if (m_inbox.capacity() > kMaxKeptBuffer)
        m_inbox = QByteArray();
    m_inbox.resize(0);
    m_startPending = false;
    m_retired.clear();
    m_sentBody.clear();
    m_busy = false;
    const int code = m_failureCode;
    const QString text = m_failureText;
    if (m_started)
        emit OnEndTransfer(); // its handlers may even delete this client
    if (code != 0)
        throw EHTTP(failureMessage(code, text));
}

void THTTP::detachTransfer()
{
    if (m_attached) {
        m_attached = false;
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
    }
    m_curlTimer.stop();
    m_idleTimer.stop();
}

void THTTP::fail(int code, const QString &text)
{
    if (m_failureCode == 0) {
        m_failureCode = code;
        m_failureText = text;
    }
}

void THTTP::finish()
{
    m_finished = true;
    m_curlTimer.stop();
    m_idleTimer.stop();
    if (m_loop)
        m_loop->quit();
}

void THTTP::abortRequest(int code, const QString &text)
{
    if (!m_busy || m_finished)
        return;
    m_failureCode = code;
    m_failureText = text;
    detachTransfer();
    m_startPending = false;
    m_inbox.resize(0);
    finish();
}

void THTTP::runCurl(int fd, int direction)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, direction, &running);
    // A socket libcurl waits to write to is often ready already (a
    // connection attempt on a near network completes at once): one look
    // saves the notifier and its round through the event loop. A socket
    // that is not ready gets its notifier.
    for (int round = 0; round < 3 && !m_writeWaits.empty(); ++round) {
        const std::vector<int> waits = std::exchange(m_writeWaits, {});
        for (const int s : waits) {
            const auto it = m_sockets.find(s);
            if (it == m_sockets.end() || !it->second.wantWrite || it->second.write)
                continue;
            pollfd ready{s, POLLOUT, 0};
            if (::poll(&ready, 1, 0) == 1)
                curl_multi_socket_action(multiOf(m_multi), s, CURL_CSELECT_OUT, &running);
            else
                THTTPGlue::watchWrites(this, s);
        }
    }
    for (const int s : std::exchange(m_writeWaits, {}))
        THTTPGlue::watchWrites(this, s);
}

void THTTP::onSocketReady(int fd, int direction)
{
    if (!m_attached)
        return;
    // Anything arriving keeps a connected request alive.
    if (direction == CURL_CSELECT_IN)
        m_lastActivity.start();
    runCurl(fd, direction);
    const QPointer<THTTP> self(this);
    ++m_notifierDepth;
    processCurl();
    if (self)
        --m_notifierDepth;
}

void THTTP::onCurlTimer()
{
    if (!m_attached)
        return;
    runCurl(CURL_SOCKET_TIMEOUT, 0);
    processCurl();
}

void THTTP::onIdleTimer()
{
    // The timer runs from the last time it was started; data that came
    // since then moves the deadline on.
    const qint64 quiet = m_lastActivity.elapsed();
    if (m_attached && quiet < m_idleTimeoutMs) {
        m_idleTimer.start(int(m_idleTimeoutMs - quiet));
        return;
    }
    abortRequest(CURLE_OPERATION_TIMEDOUT,
                 QStringLiteral("No data received for %1").arg(timeoutText(m_idleTimeoutMs)));
}

void THTTP::processCurl()
{
    bool done = false;
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multiOf(m_multi), &queued)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != m_easy)
            continue;
        done = true;
        const CURLcode rc = msg->data.result;
        if (rc == CURLE_OK) {
            // libcurl takes a reply that ends within its headers for a
            // complete one without a body.
            if (!m_headersDone) {
                if (isInterim(m_statusLine))
                    fail(CURLE_WEIRD_SERVER_REPLY,
                         QStringLiteral("No final reply after \"%1\"").arg(statusText(m_statusLine)));
                else if (m_statusLine.isEmpty())
                    fail(CURLE_WEIRD_SERVER_REPLY, QStringLiteral("The reply ended within its headers"));
                else
                    fail(CURLE_WEIRD_SERVER_REPLY,
                         QStringLiteral("The reply ended within its headers (\"%1\")").arg(statusText(m_statusLine)));
            }
            continue;
        }
        QString text;
        if (rc == CURLE_OPERATION_TIMEDOUT && !m_connected && m_connectTimeoutMs > 0) {
            text = QStringLiteral("Connection timed out after %1").arg(timeoutText(m_connectTimeoutMs));
        } else {
            text = QString::fromUtf8(m_errorBuffer.data()).trimmed();
            if (text.isEmpty())
                text = QString::fromUtf8(curl_easy_strerror(rc));
            // "... after 0 ms: Couldn't connect to server" says less than the
            // system's reason ("Connection refused", "No route to host").
            long osErrno = 0;
            if (rc == CURLE_COULDNT_CONNECT
                && curl_easy_getinfo(easyOf(m_easy), CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
                const QString generic = QString::fromUtf8(curl_easy_strerror(rc));
                const QString reason = QString::fromLocal8Bit(std::strerror(int(osErrno)));
                if (text.endsWith(generic))
                    text.chop(generic.size());
                else
                    text += QStringLiteral(": ");
                text += reason;
            }
        }
        fail(rc, text);
    }
    if (done)
        detachTransfer();
    if (!deliverEvents())
        return; // a handler destroyed this client
    if (done && !m_finished)
        finish();
}

bool THTTP::deliverEvents()
{
    if (!m_startPending && m_inbox.isEmpty())
        return true;
    // Handlers may run event loops of their own, in which this runs again,
    // or abort the request, or destroy this client: what is due is taken
    // before each emit.
    const QPointer<THTTP> self(this);
    if (m_startPending) {
        m_startPending = false;
        m_started = true;
        emit OnStartTransfer();
        if (!self)
            return false;
    }
    while (!m_inbox.isEmpty()) {
        QByteArray piece;
        piece.swap(m_inbox);
        emit OnTransfer(m_received, piece);
        if (!self)
            return false;
        // The memory serves the next pieces, unless a handler kept the piece.
        if (m_inbox.isEmpty() && !m_finished) {
            piece.resize(0);
            m_inbox.swap(piece);
        }
    }
    return true;
}

QString THTTP::timeoutText(int ms) const
{
    if (ms % 1000 == 0)
        return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}
