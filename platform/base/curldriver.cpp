#include "platform/base/curldriver.h"

#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <curl/curl.h>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <utility>

namespace {
CURLM *multiOf(void *p) { return static_cast<CURLM *>(p); }
CURL *easyOf(void *p) { return static_cast<CURL *>(p); }
} // namespace

// libcurl's socket and timer callbacks: they only set up notifiers and the
// timer; libcurl is called again from the event loop.
struct CurlDriverGlue {
    static int socket(CURL *, curl_socket_t s, int what, void *userp, void *)
    {
        auto *d = static_cast<CurlDriver *>(userp);
        if (what == CURL_POLL_REMOVE) {
            auto it = d->m_sockets.find(s);
            if (it != d->m_sockets.end()) {
                // A notifier may be the very one whose signal is being
                // handled, so it is only disabled here and freed after the
                // transfer.
                for (auto *n : {&it->second.read, &it->second.write}) {
                    if (*n) {
                        (*n)->setEnabled(false);
                        d->m_retired.push_back(std::move(*n));
                    }
                }
                d->m_sockets.erase(it);
            }
            return 0;
        }
        CurlDriver::SocketWatch &w = d->m_sockets[s];
        const bool wantRead = what & CURL_POLL_IN;
        w.wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w.read) {
            w.read = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
            QObject::connect(w.read.get(), &QSocketNotifier::activated, d,
                             [d, s] { d->onSocketReady(s, CURL_CSELECT_IN); });
        }
        if (w.read)
            w.read->setEnabled(wantRead);
        // A socket that is to be written to (a connection attempt, mostly)
        // gets its notifier after libcurl has returned, unless it turns out
        // ready by then (CurlDriver::runCurl).
        if (w.write)
            w.write->setEnabled(w.wantWrite);
        else if (w.wantWrite)
            d->m_writeWaits.push_back(s);
        return 0;
    }

    static void watchWrites(CurlDriver *d, curl_socket_t s)
    {
        auto it = d->m_sockets.find(s);
        if (it == d->m_sockets.end() || !it->second.wantWrite || it->second.write)
            return;
        CurlDriver::SocketWatch &w = it->second;
        w.write = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Write);
        QObject::connect(w.write.get(), &QSocketNotifier::activated, d,
                         [d, s] { d->onSocketReady(s, CURL_CSELECT_OUT); });
    }

    static int timer(CURLM *, long timeoutMs, void *userp)
    {
        auto *d = static_cast<CurlDriver *>(userp);
        if (timeoutMs < 0)
            d->m_timer.stop();
        else
            d->m_timer.start(int(timeoutMs));
        return 0;
    }
};

CurlDriver::CurlDriver(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CurlDriver::onTimer);
}

CurlDriver::~CurlDriver()
{
    // A transfer may be waiting below: its loop ends, and wait() sees that
    // the driver is gone.
    if (m_loop)
        m_loop->quit();
    m_timer.stop();
    if (m_multi) {
        if (m_easy)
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
    // When a handler destroys the driver while one of its notifiers
    // signals, that notifier is freed once its signal is over.
    for (auto &n : m_retired) {
        n->setEnabled(false);
        if (m_notifierDepth > 0)
            n.release()->deleteLater();
    }
    m_retired.clear();
    if (m_multi)
        curl_multi_cleanup(multiOf(m_multi));
}

int CurlDriver::loadLibrary()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

QString CurlDriver::failureText(void *easy, int code, const char *errorBuffer)
{
    const CURLcode rc = CURLcode(code);
    QString text = errorBuffer ? QString::fromUtf8(errorBuffer).trimmed() : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(rc));
    // "... after 0 ms: Couldn't connect to server" says less than the
    // system's reason.
    long osErrno = 0;
    if (rc == CURLE_COULDNT_CONNECT && easy
        && curl_easy_getinfo(easyOf(easy), CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
        const QString generic = QString::fromUtf8(curl_easy_strerror(rc));
        if (text.endsWith(generic))
            text.chop(generic.size());
        else
            text += QStringLiteral(": ");
        text += QString::fromLocal8Bit(std::strerror(int(osErrno)));
    }
    return text;
}

bool CurlDriver::setUp()
{
    if (loadLibrary() != CURLE_OK)
        return false;
    if (m_multi)
        return true;
    CURLM *multi = curl_multi_init();
    if (!multi)
        return false;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlDriverGlue::socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlDriverGlue::timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    m_multi = multi;
    return true;
}

int CurlDriver::start(void *easy)
{
    if (m_active || !m_multi)
        return CURLM_BAD_HANDLE;
    m_finished = false;
    m_result = CURLE_OK;
    m_writeWaits.clear();
    if (const CURLMcode mc = curl_multi_add_handle(multiOf(m_multi), easyOf(easy)); mc != CURLM_OK)
        return mc;
    m_easy = easy;
    m_active = true;
    return CURLM_OK;
}

int CurlDriver::wait()
{
    if (!m_active)
        return CURLE_FAILED_INIT;
    const QPointer<CurlDriver> self(this);
    {
        // Adding the handle set libcurl's timer; the transfer starts there.
        QEventLoop loop;
        m_loop = &loop;
        if (!m_finished)
            loop.exec();
    }
    if (!self)
        return CURLE_ABORTED_BY_CALLBACK;
    m_loop = nullptr;
    detach();
    m_retired.clear();
    m_active = false;
    return m_result;
}

int CurlDriver::run(void *easy)
{
    if (!setUp() || start(easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    return wait();
}

bool CurlDriver::abort(int code)
{
    if (!m_active || m_finished)
        return false;
    detach();
    finish(code);
    return true;
}

void CurlDriver::detach()
{
    if (m_easy) {
        void *easy = std::exchange(m_easy, nullptr);
        curl_multi_remove_handle(multiOf(m_multi), easyOf(easy));
    }
    m_timer.stop();
}

void CurlDriver::finish(int code)
{
    m_finished = true;
    m_result = code;
    m_timer.stop();
    if (m_loop)
        m_loop->quit();
}

void CurlDriver::runCurl(int fd, int direction)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, direction, &running);
    // A socket libcurl waits to write to is often ready already (a
    // connection attempt on a near network completes at once): one look
    // saves the notifier and its round through the event loop.
    for (int round = 0; round < 3 && !m_writeWaits.empty(); ++round) {
        const std::vector<int> waits = std::exchange(m_writeWaits, {});
        for (const int s : waits) {
            const auto it = m_sockets.find(s);
            if (it == m_sockets.end() || !it->second.wantWrite || it->second.write)
                continue;
            pollfd ready{s, POLLOUT, 0};
            if (::poll(&ready, 1, 0) == 1)
                curl_multi_socket_action(multiOf(m_multi), s, CURL_CSELECT_OUT, &running);
        }
    }
    m_writeWaits.clear();
    // libcurl reports only changes: a socket it still wants to write to
    // after the look above (a body larger than the socket's buffer) says so
    // no more, so every socket it has asked to write to gets its notifier
    // here, whichever path acted on it.
    for (const auto &[s, w] : m_sockets)
        if (w.wantWrite && !w.write)
            CurlDriverGlue::watchWrites(this, s);
}

void CurlDriver::onSocketReady(int fd, int direction)
{
    if (!m_easy)
        return;
    if (onActivity)
        onActivity(direction == CURL_CSELECT_IN);
    runCurl(fd, direction);
    const QPointer<CurlDriver> self(this);
    ++m_notifierDepth;
    processCurl();
    if (self)
        --m_notifierDepth;
}

void CurlDriver::onTimer()
{
    if (!m_easy)
        return;
    runCurl(CURL_SOCKET_TIMEOUT, 0);
    processCurl();
}

void CurlDriver::processCurl()
{
    bool done = false;
    int result = CURLE_OK;
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multiOf(m_multi), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
            done = true;
            result = msg->data.result;
        }
    }
    if (done)
        detach();
    if (afterStep) {
        const QPointer<CurlDriver> self(this);
        afterStep();
        if (!self)
            return; // a handler destroyed the client and this driver
    }
    if (done && !m_finished)
        finish(result);
}
