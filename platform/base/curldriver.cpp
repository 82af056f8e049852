#include "platform/base/curldriver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <climits>
#include <curl/curl.h>
#include <cstring>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <utility>

namespace {

CURLM *multiOf(void *p) { return static_cast<CURLM *>(p); }
CURL *easyOf(void *p) { return static_cast<CURL *>(p); }

// How often libcurl is called again at once, when it asks so, before the
// event loop has its turn, and for how long at most (a large reply would
// otherwise be read whole in one step).
constexpr int kRoundsAtOnce = 4;
constexpr qint64 kAtOnceNs = 1000000;

} // namespace

// libcurl's socket and timer callbacks: they only set up notifiers and note
// the time-out; libcurl is called again once it has returned.
struct CurlDriverGlue {
    static int socket(CURL *, curl_socket_t s, int what, void *userp, void *)
    {
        auto *d = static_cast<CurlDriver *>(userp);
        if (what == CURL_POLL_REMOVE) {
            auto it = d->m_sockets.find(s);
            if (it != d->m_sockets.end()) {
                d->releaseNotifier(it->second.read);
                d->releaseNotifier(it->second.write);
                d->m_sockets.erase(it);
            }
            return 0;
        }
        CurlDriver::SocketWatch &w = d->m_sockets[s];
        const bool wantRead = what & CURL_POLL_IN;
        w.wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w.read)
            w.read = d->takeNotifier(s, false);
        else if (!wantRead)
            d->releaseNotifier(w.read);
        // A socket that is to be written to (a connection attempt, mostly)
        // gets its notifier after libcurl has returned, unless it turns out
        // ready by then (CurlDriver::runCurl).
        if (!w.wantWrite)
            d->releaseNotifier(w.write);
        else if (!w.write)
            d->m_writeWaits.push_back(s);
        return 0;
    }

    static int timer(CURLM *, long timeoutMs, void *userp)
    {
        auto *d = static_cast<CurlDriver *>(userp);
        d->m_dueNow = timeoutMs == 0;
        // Within a step the driver calls libcurl again itself when it is due
        // at once (CurlDriver::runCurl).
        if (timeoutMs < 0 || (timeoutMs == 0 && d->m_inStep))
            d->m_timer.stop();
        else
            d->m_timer.start(int(std::min(timeoutMs, long(INT_MAX))));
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
    // A transfer may be waiting below: m_wait ends its loop, and wait() sees
    // that the driver is gone.
    m_timer.stop();
    if (m_multi) {
        if (m_easy)
            curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, nullptr);
    }
    m_sockets.clear();
    // When a handler destroys the driver while one of its notifiers
    // signals, that notifier is freed once its signal is over.
    for (auto &n : m_notifiers) {
        n->setEnabled(false);
        if (m_notifierDepth > 0)
            n.release()->deleteLater();
    }
    m_notifiers.clear();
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
    m_dueNow = false;
    m_writeWaits.clear();
    m_wait.clear();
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
    // Adding the handle asked libcurl to be called at once: the transfer
    // starts here (name, connection, request), the rest comes through the
    // event loop.
    if (m_dueNow && m_easy) {
        m_dueNow = false;
        m_timer.stop();
        step(CURL_SOCKET_TIMEOUT, 0);
        if (!self)
            return CURLE_ABORTED_BY_CALLBACK;
    }
    if (!m_finished && !m_wait.wait(this))
        return CURLE_ABORTED_BY_CALLBACK;
    detach();
    m_active = false;
    return m_result;
}

void CurlDriver::resume()
{
    // libcurl hands over what it held back at once, and asks to be called
    // again soon (the timer's next turn).
    if (m_easy)
        curl_easy_pause(easyOf(m_easy), CURLPAUSE_CONT);
}

bool CurlDriver::abort(int code)
{
    if (!m_active || m_finished)
        return false;
    detach();
    finish(code);
    return true;
}

qint64 CurlDriver::unacknowledgedBytes() const
{
    qint64 total = 0;
    for (const auto &entry : m_sockets) {
        int queued = 0;
        if (::ioctl(entry.first, SIOCOUTQ, &queued) == 0 && queued > 0)
            total += queued;
    }
    return total;
}

QSocketNotifier *CurlDriver::takeNotifier(int fd, bool forWrite)
{
    std::vector<QSocketNotifier *> &idle = forWrite ? m_idleWrites : m_idleReads;
    QSocketNotifier *n = nullptr;
    if (!idle.empty()) {
        n = idle.back();
        idle.pop_back();
    } else {
        auto made = std::make_unique<QSocketNotifier>(forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
        n = made.get();
        connect(n, &QSocketNotifier::activated, this, [this](QSocketDescriptor socket, QSocketNotifier::Type type) {
            onSocketReady(int(socket), type == QSocketNotifier::Read);
        });
        m_notifiers.push_back(std::move(made));
    }
    n->setSocket(fd);
    n->setEnabled(true);
    return n;
}

void CurlDriver::releaseNotifier(QSocketNotifier *&n)
{
    if (!n)
        return;
    // A notifier may be the very one whose signal is being handled: it is
    // only disabled here, and kept for the next socket.
    n->setEnabled(false);
    (n->type() == QSocketNotifier::Write ? m_idleWrites : m_idleReads).push_back(n);
    n = nullptr;
}

void CurlDriver::detach()
{
    if (m_easy) {
        void *easy = std::exchange(m_easy, nullptr);
        curl_multi_remove_handle(multiOf(m_multi), easyOf(easy));
    }
    m_timer.stop();
    m_dueNow = false;
}

void CurlDriver::finish(int code)
{
    m_finished = true;
    m_result = code;
    m_timer.stop();
    m_dueNow = false;
    m_wait.wake();
}

void CurlDriver::act(int fd, int direction)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, direction, &running);
}

// A socket libcurl has asked to write to, without a notifier yet, that can
// be written to now; -1 when there is none.
int CurlDriver::readyToWrite()
{
    while (!m_writeWaits.empty()) {
        const int s = m_writeWaits.back();
        m_writeWaits.pop_back();
        const auto it = m_sockets.find(s);
        if (it == m_sockets.end() || !it->second.wantWrite || it->second.write)
            continue;
        pollfd ready{s, POLLOUT, 0};
        if (::poll(&ready, 1, 0) == 1)
            return s;
    }
    return -1;
}

void CurlDriver::runCurl(int fd, int direction)
{
    QElapsedTimer took;
    took.start();
    m_inStep = true;
    act(fd, direction);
    // libcurl asks to be called again at once after many of its steps, and
    // a socket it waits to write to is often ready already (a connection
    // attempt on a near network completes at once): a few rounds here save
    // the timer's and the notifiers' rounds through the event loop.
    for (int round = 0; round < kRoundsAtOnce && took.nsecsElapsed() < kAtOnceNs; ++round) {
        if (m_dueNow) {
            m_dueNow = false;
            act(CURL_SOCKET_TIMEOUT, 0);
            continue;
        }
        const int s = readyToWrite();
        if (s < 0)
            break;
        act(s, CURL_CSELECT_OUT);
    }
    m_writeWaits.clear();
    m_inStep = false;
    // What is still due at once comes after the window events.
    if (m_dueNow) {
        m_dueNow = false;
        m_timer.start(0);
    }
    // libcurl reports only changes: a socket it still wants to write to
    // after the rounds above (a body larger than the socket's buffer) says so
    // no more, so every socket it has asked to write to gets its notifier
    // here, whichever path acted on it.
    for (auto &[s, w] : m_sockets)
        if (w.wantWrite && !w.write)
            w.write = takeNotifier(s, true);
}

void CurlDriver::step(int fd, int direction)
{
    runCurl(fd, direction);
    processCurl();
}

void CurlDriver::onSocketReady(int fd, bool incoming)
{
    if (!m_easy)
        return;
    if (onActivity)
        onActivity();
    const QPointer<CurlDriver> self(this);
    ++m_notifierDepth;
    step(fd, incoming ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
    if (self)
        --m_notifierDepth;
}

void CurlDriver::onTimer()
{
    m_dueNow = false; // this is the call
    if (m_easy)
        step(CURL_SOCKET_TIMEOUT, 0);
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
