#include "platform/base/http.h"
#include "platform/base/datetext.h"

#include "platform/base/curldriver.h"
#include "platform/base/escape.h"
#include "platform/base/exceptions.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <utility>

namespace {

const char *const kUserAgent = "devSoft's HTTP Component V1.0";

// The most body bytes one OnTransfer piece carries (unless libcurl hands a
// larger chunk at once): once a piece is that long, libcurl holds back what
// follows until the piece has been delivered, so that each turn of the event
// loop takes a short time however fast the bytes come.
constexpr qsizetype kPieceBytes = 256 * 1024;

// The most memory each body buffer keeps between requests.
constexpr qsizetype kMaxKeptBuffer = 1024 * 1024;

// Texts that come from the other side (a status line) or from the settings
// are cut in a failure message.
QString quoted(const QString &text) { return oneLineText(text, kMaxQuotedText); }

QString failureMessage(int code, const QString &text)
{
    return QStringLiteral("%1: %2").arg(code).arg(oneLineText(text));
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

} // namespace

// libcurl's callbacks. None of them runs user code: they note what arrived,
// and the events are emitted after libcurl has returned.
struct THTTPGlue {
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
            if (h->m_maxBodyBytes > 0 && h->m_received + qint64(len) > h->m_maxBodyBytes) {
                h->fail(CURLE_FILESIZE_EXCEEDED,
                        QStringLiteral("The reply is larger than %1").arg(sizeText(h->m_maxBodyBytes)));
                return 0; // ends the transfer
            }
            if (!h->m_inbox.isEmpty() && h->m_inbox.size() + qsizetype(len) > kPieceBytes) {
                h->m_bodyHeld = true;
                return CURL_WRITEFUNC_PAUSE; // comes again once resumed
            }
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
            h->m_lastUnacknowledged = 0;
            h->m_idleTimer.start(h->m_idleTimeoutMs);
        }
        return CURL_PREREQFUNC_OK;
    }
};

bool THTTP::isFoundRedirect(const QString &errorMessage)
{
    return errorMessage == QLatin1String("151: 302 Found")
           || errorMessage == QLatin1String("151: 302 Moved Temporarily")
           || errorMessage == QLatin1String("151: 302 Document Found");
}

THTTP::THTTP(QObject *parent) : QObject(parent), m_driver(std::make_unique<CurlDriver>())
{
    m_driver->afterStep = [this] { deliverEvents(); };
    // Anything arriving, and room to send more, keep a connected request
    // alive.
    m_driver->onActivity = [this] { m_lastActivity.start(); };
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &THTTP::onIdleTimer);
    m_totalTimer.setSingleShot(true);
    m_totalTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_totalTimer, &QTimer::timeout, this, &THTTP::onTotalTimer);
}

THTTP::~THTTP()
{
    m_idleTimer.stop();
    m_totalTimer.stop();
    // A request of this client may be waiting below: the driver ends its
    // wait and takes the transfer down, and perform() sees that the client
    // is gone.
    m_driver.reset();
    if (m_easy)
        curl_easy_cleanup(easyOf(m_easy));
    curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
}

void THTTP::setWinsockLoaded(bool loaded)
{
    if (loaded)
        CurlDriver::loadLibrary();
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

void THTTP::setupEasy()
{
    if (const CURLcode rc = CURLcode(CurlDriver::loadLibrary()); rc != CURLE_OK)
        throw EHTTP(failureMessage(rc, QString::fromUtf8(curl_easy_strerror(rc))));
    if (!m_driver->setUp())
        throw EHTTP(failureMessage(CURLE_OUT_OF_MEMORY, QStringLiteral("The network library could not be set up")));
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
    setupEasy();
    const QByteArray proxy = proxyAddress();

    m_aborted = false;
    m_connected = false;
    m_headersDone = false;
    m_startPending = false;
    m_started = false;
    m_failureCode = 0;
    m_failureText.clear();
    m_statusLine.clear();
    m_received = 0;
    m_inbox.resize(0);
    m_spare.resize(0);
    m_bodyHeld = false;
    configureRequest(post, proxy);

    if (const int mc = m_driver->start(m_easy); mc != CURLM_OK)
        throw EHTTP(failureMessage(mc, QString::fromUtf8(curl_multi_strerror(CURLMcode(mc)))));
    m_busy = true;
    if (m_totalTimeoutMs > 0)
        m_totalTimer.start(m_totalTimeoutMs);

    const QPointer<THTTP> self(this);
    const int rc = m_driver->wait();
    // Destroyed while it waited: its destructor has taken the request down.
    if (!self)
        throw EHTTP(failureMessage(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("Request aborted")));

    m_idleTimer.stop();
    m_totalTimer.stop();
    if (!m_aborted)
        failFromResult(rc);
    // The body buffers are kept for the next request (fresh ones per request
    // would cost more than the request itself), unless a burst made them big.
    for (QByteArray *buffer : {&m_inbox, &m_spare}) {
        if (buffer->capacity() > kMaxKeptBuffer)
            *buffer = QByteArray();
        buffer->resize(0);
    }
    m_startPending = false;
    m_sentBody.clear();
    m_busy = false;
    const int code = m_failureCode;
    const QString text = m_failureText;
    if (m_started)
        emit OnEndTransfer(); // its handlers may even delete this client
    if (code != 0)
        throw EHTTP(failureMessage(code, text));
}

void THTTP::fail(int code, const QString &text)
{
    if (m_failureCode == 0) {
        m_failureCode = code;
        m_failureText = text;
    }
}

void THTTP::abortRequest(int code, const QString &text)
{
    if (!m_busy || !m_driver->abort(code))
        return;
    m_aborted = true;
    m_failureCode = code;
    m_failureText = text;
    m_startPending = false;
    m_inbox.resize(0);
    m_bodyHeld = false;
    m_idleTimer.stop();
    m_totalTimer.stop();
}

void THTTP::onIdleTimer()
{
    if (!m_driver->attached())
        return;
    // The timer runs from the last time it was started; data that went
    // either way since then moves the deadline on. Bytes the server takes
    // from the socket's buffer count too: a large buffer holds much of an
    // upload, and a server that reads slowly takes it from there.
    const qint64 unacknowledged = m_driver->unacknowledgedBytes();
    if (unacknowledged != m_lastUnacknowledged) {
        m_lastUnacknowledged = unacknowledged;
        m_lastActivity.start();
    }
    const qint64 quiet = m_lastActivity.elapsed();
    if (quiet < m_idleTimeoutMs) {
        // While bytes wait to be taken, look again a few times per limit.
        qint64 next = m_idleTimeoutMs - quiet;
        if (unacknowledged > 0)
            next = std::min(next, std::max<qint64>(m_idleTimeoutMs / 4, 1));
        m_idleTimer.start(int(next));
        return;
    }
    abortRequest(CURLE_OPERATION_TIMEDOUT,
                 QStringLiteral("No data received for %1").arg(durationText(m_idleTimeoutMs)));
}

void THTTP::onTotalTimer()
{
    if (!m_driver->attached())
        return;
    abortRequest(CURLE_OPERATION_TIMEDOUT,
                 QStringLiteral("The request took longer than %1").arg(durationText(m_totalTimeoutMs)));
}

// The outcome of a transfer that ended by itself, from libcurl's result.
void THTTP::failFromResult(int result)
{
    const CURLcode rc = CURLcode(result);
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
        return;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT && !m_connected && m_connectTimeoutMs > 0)
        fail(rc, QStringLiteral("Connection timed out after %1").arg(durationText(m_connectTimeoutMs)));
    else
        fail(rc, CurlDriver::failureText(m_easy, rc, m_errorBuffer.data()));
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
        // The piece goes out; the other buffer takes what comes meanwhile,
        // and libcurl goes on if it held bytes back for want of room.
        QByteArray piece;
        piece.swap(m_inbox);
        m_inbox.swap(m_spare);
        const qint64 total = m_received;
        if (std::exchange(m_bodyHeld, false))
            m_driver->resume();
        emit OnTransfer(total, piece);
        if (!self)
            return false;
        // The memory serves the next pieces, unless a handler kept the piece.
        if (piece.isDetached() && m_spare.isEmpty()) {
            piece.resize(0);
            m_spare.swap(piece);
        }
        // What came meanwhile goes out after the next step of the transfer;
        // once it has ended, now.
        if (m_driver->attached())
            break;
    }
    return true;
}
