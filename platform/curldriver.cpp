/*
 * Runs one libcurl easy transfer through the multi interface inside a local Qt event loop. run
 * attaches the handle and spins a QEventLoop. libcurl's socket and timer callbacks only create,
 * toggle or retire QSocketNotifiers and restart the single-shot m_timer. Those signals call
 * curl_multi_socket_action; processCurl then notes the end of the transfer, detaches the handle,
 * calls afterStep and quits the loop through finish. A null m_easy marks the transfer as detached
 * so that late signals do nothing, and abort takes the same detach and finish path.
 */
#include "platform/curldriver.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <curl/curl.h>
#include <mutex>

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
        // The entry is made on first mention. Each direction's notifier is created once, then only
        // enabled or disabled: IN followed by INOUT keeps the read notifier and adds a write one.
        CurlDriver::SocketWatch &w = d->m_sockets[s];
        const bool wantRead = what & CURL_POLL_IN;
        const bool wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w.read) {
            w.read = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
            QObject::connect(w.read.get(), &QSocketNotifier::activated, d,
                             [d, s] { d->onSocketReady(s, CURL_CSELECT_IN); });
        }
        if (w.read)
            w.read->setEnabled(wantRead);
        if (wantWrite && !w.write) {
            w.write = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Write);
            QObject::connect(w.write.get(), &QSocketNotifier::activated, d,
                             [d, s] { d->onSocketReady(s, CURL_CSELECT_OUT); });
        }
        if (w.write)
            w.write->setEnabled(wantWrite);
        return 0;
    }

    static int timer(CURLM *, long timeoutMs, void *userp)
    {
        auto *d = static_cast<CurlDriver *>(userp);
        // A negative timeout asks for the timer to be removed. Zero makes the QTimer fire on the
        // next event loop pass, so libcurl is never re-entered from inside its callback.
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
    if (m_multi) {
        if (m_easy)
            curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        // The callbacks are cleared before cleanup so that none of them reaches the driver being
        // destroyed.
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_cleanup(multiOf(m_multi));
    }
}

int CurlDriver::loadLibrary()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // A failed init is kept and returned to every later caller; it is not retried.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

bool CurlDriver::setupMulti()
{
    // The multi handle is made once and reused by later runs.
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

int CurlDriver::run(void *easy)
{
    // A second run is refused while one is under way, including one started from afterStep.
    if (running())
        return CURLE_FAILED_INIT;
    if (const int rc = loadLibrary(); rc != CURLE_OK)
        return rc;
    if (!setupMulti())
        return CURLE_OUT_OF_MEMORY;
    // Reset before attaching, so no earlier run's outcome carries over.
    m_finished = false;
    m_result = CURLE_OK;
    if (curl_multi_add_handle(multiOf(m_multi), easyOf(easy)) != CURLM_OK)
        return CURLE_FAILED_INIT;
    m_easy = easy;

    QEventLoop loop;
    m_loop = &loop;
    // Done's destructor runs however the scope is left, exceptions from handlers included. It
    // makes running() false, detaches the handle and frees the retired notifiers now that none of
    // their signals is being handled.
    struct Done {
        CurlDriver *d;
        ~Done()
        {
            d->m_loop = nullptr;
            d->detach();
            d->m_retired.clear();
        }
    } done{this};
    // Adding the handle set libcurl's timer; the transfer starts from there.
    if (!m_finished)
        loop.exec();
    return m_result;
}

bool CurlDriver::abort(int code)
{
    if (!running() || m_finished)
        return false;
    detach();
    finish(code);
    return true;
}

void CurlDriver::detach()
{
    if (m_easy) {
        // Removing the handle ends libcurl's callbacks for it, and the null m_easy makes
        // still-queued signals return early.
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        m_easy = nullptr;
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

void CurlDriver::onSocketReady(int fd, int direction)
{
    if (!m_easy)
        return;
    // The handler runs before libcurl so that it may abort; the check below then catches that.
    if (onActivity)
        onActivity(direction == CURL_CSELECT_IN);
    if (!m_easy)  // aborted by the activity handler
        return;
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, direction, &running);
    processCurl();
}

void CurlDriver::onTimer()
{
    if (!m_easy)
        return;
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    processCurl();
}

void CurlDriver::processCurl()
{
    bool done = false;
    int result = CURLE_OK;
    int queued = 0;
    // All queued messages are drained, but only this driver's handle finishing counts, and its
    // code becomes the result.
    while (CURLMsg *msg = curl_multi_info_read(multiOf(m_multi), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_easy) {
            done = true;
            result = msg->data.result;
        }
    }
    // Detaching before step lets afterStep see the ended transfer with the handle already gone.
    if (done)
        detach();
    step();
    // If afterStep aborted, m_finished is set and the abort code stands instead of libcurl's.
    if (done && !m_finished)
        finish(result);
}

void CurlDriver::step()
{
    if (afterStep)
        afterStep();
}
