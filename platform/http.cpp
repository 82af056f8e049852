#include "platform/http.h"

#include "platform/exceptions.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <curl/curl.h>
#include <cstring>
#include <mutex>

namespace {

const char *const kUserAgent = "devSoft's HTTP Component V1.0";

// The library is initialised once for the whole process, on the first
// request or the first WinsockLoaded := true, whichever comes first.
CURLcode loadCurl()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

QString failureMessage(int code, const QString &text)
{
    return QStringLiteral("%1: %2").arg(code).arg(text);
}

CURL *easyOf(void *p) { return static_cast<CURL *>(p); }
CURLM *multiOf(void *p) { return static_cast<CURLM *>(p); }

} // namespace

// libcurl's callbacks. None of them runs user code: the events they produce
// are queued and emitted after libcurl has returned.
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
        const bool wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w.read) {
            w.read = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
            QObject::connect(w.read.get(), &QSocketNotifier::activated, h,
                             [h, s] { h->onSocketReady(s, CURL_CSELECT_IN); });
        }
        if (w.read)
            w.read->setEnabled(wantRead);
        if (wantWrite && !w.write) {
            w.write = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Write);
            QObject::connect(w.write.get(), &QSocketNotifier::activated, h,
                             [h, s] { h->onSocketReady(s, CURL_CSELECT_OUT); });
        }
        if (w.write)
            w.write->setEnabled(wantWrite);
        return 0;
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

    static size_t header(char *data, size_t size, size_t count, void *userp)
    {
        auto *h = static_cast<THTTP *>(userp);
        const size_t len = size * count;
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(len));
        if (line.startsWith("HTTP/")) {
            // A new status line (an interim 1xx reply may come before the
            // real one).
            const qsizetype blank = line.indexOf(' ');
            h->m_statusLine = blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
            h->m_headersDone = false;
            return len;
        }
        if (line == "\r\n" || line == "\n") {
            if (h->m_statusLine.startsWith('1'))
                return len;
            if (!h->m_statusLine.startsWith('2')) {
                h->fail(THTTP::StatusFailureCode, QString::fromLatin1(h->m_statusLine));
                return 0; // ends the transfer, the body is of no interest
            }
            h->m_headersDone = true;
            h->m_events.push_back(THTTP::Event{true, 0, {}});
        }
        return len;
    }

    static size_t write(char *data, size_t size, size_t count, void *userp)
    {
        auto *h = static_cast<THTTP *>(userp);
        const size_t len = size * count;
        if (h->m_headersDone && len > 0) {
            h->m_received += qint64(len);
            h->m_events.push_back(
                THTTP::Event{false, h->m_received, QByteArray(data, qsizetype(len))});
        }
        return len;
    }

    // Called once the connection (to the server or the proxy) stands, just
    // before the request is sent.
    static int prereq(void *userp, char *, char *, int, int)
    {
        auto *h = static_cast<THTTP *>(userp);
        h->m_connected = true;
        if (h->m_idleTimeoutMs > 0)
            h->m_idleTimer.start(h->m_idleTimeoutMs);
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
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        abortRequest(CURLE_OPERATION_TIMEDOUT,
                     QStringLiteral("No data received for %1").arg(timeoutText(m_idleTimeoutMs)));
    });
}

THTTP::~THTTP()
{
    if (m_multi) {
        if (m_attached)
            curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, nullptr);
    }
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

void THTTP::configureRequest(bool post)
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

    // An empty proxy text switches the proxy off, environment included; an
    // empty exception list makes every request use the proxy when one is set.
    curl_easy_setopt(e, CURLOPT_PROXY, m_proxyServer.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!m_proxyServer.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(e, CURLOPT_PROXYPORT, long(m_proxyPort));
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
        // "Content-Type:" alone keeps libcurl from adding its own.
        const QByteArray type = "Content-Type: " + m_contentType.toUtf8();
        headers = curl_slist_append(headers, m_contentType.isEmpty() ? "Content-Type:" : type.constData());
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

    m_finished = false;
    m_connected = false;
    m_headersDone = false;
    m_started = false;
    m_failureCode = 0;
    m_failureText.clear();
    m_statusLine.clear();
    m_received = 0;
    m_events.clear();
    configureRequest(post);

    if (const CURLMcode mc = curl_multi_add_handle(multiOf(m_multi), easyOf(m_easy)); mc != CURLM_OK)
        throw EHTTP(failureMessage(mc, QString::fromUtf8(curl_multi_strerror(mc))));
    m_attached = true;
    m_busy = true;

    QEventLoop loop;
    m_loop = &loop;
    struct Done {
        THTTP *h;
        ~Done()
        {
            h->m_loop = nullptr;
            h->detachTransfer();
            h->m_events.clear();
            h->m_retired.clear();
            h->m_sentBody.clear();
            h->m_busy = false;
        }
    };
    int code = 0;
    QString text;
    bool started = false;
    {
        Done done{this};
        if (!m_finished)
            loop.exec();
        code = m_failureCode;
        text = m_failureText;
        started = m_started;
    }
    if (started)
        emit OnEndTransfer();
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
    m_events.clear();
    finish();
}

void THTTP::onSocketReady(int fd, int direction)
{
    if (!m_attached)
        return;
    // Anything arriving keeps a connected request alive.
    if (direction == CURL_CSELECT_IN && m_idleTimer.isActive())
        m_idleTimer.start();
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, direction, &running);
    processCurl();
}

void THTTP::onCurlTimer()
{
    if (!m_attached)
        return;
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    processCurl();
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
        if (rc == CURLE_OK)
            continue;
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
    deliverEvents();
    if (done && !m_finished)
        finish();
}

void THTTP::deliverEvents()
{
    // Handlers may run event loops of their own, in which this runs again;
    // taking each event off the queue before emitting keeps the order.
    while (!m_events.empty()) {
        Event ev = std::move(m_events.front());
        m_events.pop_front();
        if (ev.start) {
            m_started = true;
            emit OnStartTransfer();
        } else {
            emit OnTransfer(ev.total, ev.piece);
        }
    }
}

QString THTTP::timeoutText(int ms) const
{
    if (ms % 1000 == 0)
        return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}
