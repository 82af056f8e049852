#pragma once
// Runs one libcurl transfer at a time through the Qt event loop, for the
// program's network clients: libcurl's multi interface watches its sockets
// with QSocketNotifiers and its timeouts with a QTimer, and while a transfer
// is under way a local QEventLoop runs, so timers, window events and nested
// handlers keep running. No sleeping and no polling.
//
// No user code runs inside a libcurl callback: a client's own callbacks
// (read, write, header, debug) only record what happened, and the client
// acts on it in afterStep, which the driver calls from the event loop once
// libcurl has returned. A handler run from there may itself run an event
// loop (a message box, a nested network call) or abort the transfer.
//
// The driver must not be destroyed while a transfer of it is under way.
#include <QObject>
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

    // Runs the prepared easy handle (a CURL *) until its transfer has ended
    // or abort() was called, inside a local event loop. Returns libcurl's
    // result code (0 for success), the code given to abort(), or a multi
    // interface failure as CURLE_FAILED_INIT. The handle stays the caller's
    // and is detached from the driver when run returns.
    int run(void *easy);

    // Ends the transfer under way with `code`; false (and nothing done) when
    // none runs or its outcome is known already. Safe from handlers run
    // inside the transfer.
    bool abort(int code);

    // True from run() until it returns.
    bool running() const { return m_loop != nullptr; }

    // Called from the event loop after every step libcurl took (socket
    // activity, timeouts), once libcurl has returned; after the step in
    // which the transfer ended, the handle is detached already.
    std::function<void()> afterStep;
    // Called when a socket of the transfer is ready, before libcurl handles
    // it: `incoming` for reading, else for writing.
    std::function<void(bool incoming)> onActivity;

private:
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    friend struct CurlDriverGlue;  // libcurl's socket and timer callbacks

    bool setupMulti();
    void detach();
    void finish(int code);
    void onSocketReady(int fd, int direction);
    void onTimer();
    void processCurl();
    void step();

    void *m_multi = nullptr;
    void *m_easy = nullptr;  // attached while a transfer runs
    bool m_finished = false;
    int m_result = 0;
    QEventLoop *m_loop = nullptr;
    QTimer m_timer;
    std::map<int, SocketWatch> m_sockets;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};
