#pragma once
// Runs one libcurl transfer at a time through the Qt event loop, for the
// program's HTTP client (THTTP): libcurl's multi interface
// watches its sockets with QSocketNotifiers and its timeouts with a QTimer,
// and while a transfer is under way a local QEventLoop runs, so timers,
// window events and nested handlers keep running. No sleeping and no polling.
//
// No user code runs inside a libcurl callback: a client's own callbacks
// (read, write, header, debug) only record what happened, and the client
// acts on it in afterStep, which the driver calls from the event loop once
// libcurl has returned. A handler run from there may itself run an event
// loop (a message box, a nested network call), abort the transfer, or even
// destroy the client that owns the driver.
//
// Destroying the driver while a transfer waits takes the transfer down: the
// waiting wait() returns CURLE_ABORTED_BY_CALLBACK without touching the
// destroyed driver.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;
class QSocketNotifier;

class CurlDriver : public QObject {
    Q_OBJECT
public:
    explicit CurlDriver(QObject *parent = nullptr);
    ~CurlDriver() override;

    // Initialises libcurl for the process (once, whatever the number of
    // clients); libcurl's result code of that.
    static int loadLibrary();

    // Sets up libcurl and the multi handle (once); false when it cannot.
    bool setUp();
    // Attaches a prepared easy handle (a CURL *) as the transfer under way;
    // libcurl's CURLMcode (0 when attached). The handle stays the caller's.
    int start(void *easy);
    // Waits inside a local event loop until the transfer has ended or
    // abort() was called, then detaches it. Returns libcurl's result code
    // (0 for success) or the code given to abort().
    int wait();
    // setUp, start and wait in one: a failure to set up or attach gives
    // CURLE_FAILED_INIT.
    int run(void *easy);

    // Ends the transfer under way with `code`; false (and nothing done) when
    // none runs or its outcome is known already. Safe from handlers run
    // inside the transfer.
    bool abort(int code);
    // A readable text for libcurl's result `code` of the transfer `easy`:
    // the message libcurl left in the transfer's `errorBuffer`, else its
    // text for the code; a failed connection attempt ends with the system's
    // reason ("Connection refused", "No route to host").
    static QString failureText(void *easy, int code, const char *errorBuffer);

    // True from start() until wait() returns.
    bool active() const { return m_active; }
    // True while the transfer is attached to libcurl (not yet ended,
    // aborted or detached).
    bool attached() const { return m_easy != nullptr; }

    // Called from the event loop after every step libcurl took (socket
    // activity, timeouts), once libcurl has returned; after the step in
    // which the transfer ended, the handle is detached already.
    std::function<void()> afterStep;
    // Called when a socket of the transfer is ready, before libcurl handles
    // it: `incoming` for reading, else for writing. Runs no user code.
    std::function<void(bool incoming)> onActivity;

private:
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
        bool wantWrite = false;
    };
    friend struct CurlDriverGlue;  // libcurl's socket and timer callbacks

    void detach();
    void finish(int code);
    void runCurl(int fd, int direction);
    void onSocketReady(int fd, int direction);
    void onTimer();
    void processCurl();

    void *m_multi = nullptr;
    void *m_easy = nullptr;  // attached while a transfer runs
    bool m_active = false;
    bool m_finished = false;
    int m_result = 0;
    QEventLoop *m_loop = nullptr;
    QTimer m_timer;
    int m_notifierDepth = 0;  // socket notifier signals being handled
    std::map<int, SocketWatch> m_sockets;
    std::vector<int> m_writeWaits;  // sockets to be written to, not watched yet
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};
