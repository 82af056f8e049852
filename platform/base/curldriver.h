#pragma once
// Runs one libcurl transfer at a time through the Qt event loop, for the
// program's HTTP client (THTTP). libcurl's multi interface is driven by the
// activity of its sockets (QSocketNotifiers); a QTimer serves only the
// time-outs libcurl asks for. While a transfer is under way the client waits
// in a LoopWait, so timers, window events and nested handlers keep running.
// No sleeping and no polling.
//
// When libcurl asks to be called again at once (it does after most of its
// steps), the driver does so right after libcurl has returned, a few rounds
// at most, before it goes back to the event loop; the rest waits for the
// next turn of the event loop, so that window events are served in between.
//
// No user code runs inside a libcurl callback: a client's own callbacks
// (read, write, header, debug) only record what happened, and the client
// acts on it in afterStep, which the driver calls once libcurl has returned.
// A handler run from there may itself run an event loop (a message box, a
// nested network call), abort the transfer, or even destroy the client that
// owns the driver.
//
// Destroying the driver while a transfer waits takes the transfer down: the
// waiting wait() returns CURLE_ABORTED_BY_CALLBACK without touching the
// destroyed driver.
#include "platform/base/loopwait.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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
    // Runs the transfer until it has ended or abort() was called, then
    // detaches it: its first step at once, the others from the event loop
    // while the caller waits. Returns libcurl's result code (0 for success)
    // or the code given to abort().
    int wait();

    // Lets a transfer go on whose client held back the body's next bytes
    // (its write callback answered CURL_WRITEFUNC_PAUSE). Runs no user code.
    void resume();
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
    // The bytes the transfer's connection holds that the other side has not
    // taken yet (written, but not yet acknowledged by the peer).
    qint64 unacknowledgedBytes() const;

    // Called after every step libcurl took (socket activity, time-outs),
    // once libcurl has returned; after the step in which the transfer
    // ended, the handle is detached already.
    std::function<void()> afterStep;
    // Called when a socket of the transfer is ready, either way, before
    // libcurl handles it. Runs no user code.
    std::function<void()> onActivity;

private:
    struct SocketWatch {
        QSocketNotifier *read = nullptr;  // from m_notifiers, or null
        QSocketNotifier *write = nullptr;
        bool wantWrite = false;
    };
    friend struct CurlDriverGlue;  // libcurl's socket and timer callbacks

    QSocketNotifier *takeNotifier(int fd, bool forWrite);
    void releaseNotifier(QSocketNotifier *&n);
    void detach();
    void finish(int code);
    void act(int fd, int direction);
    int readyToWrite();
    void runCurl(int fd, int direction);
    void step(int fd, int direction);
    void onSocketReady(int fd, bool incoming);
    void onTimer();
    void processCurl();

    void *m_multi = nullptr;
    void *m_easy = nullptr;  // attached while a transfer runs
    bool m_active = false;
    bool m_finished = false;
    bool m_dueNow = false;  // libcurl asked to be called again at once
    bool m_inStep = false;  // libcurl is being called from a step
    int m_result = 0;
    LoopWait m_wait;
    QTimer m_timer;  // libcurl's next time-out
    int m_notifierDepth = 0;  // socket notifier signals being handled
    std::map<int, SocketWatch> m_sockets;
    std::vector<int> m_writeWaits;  // sockets to be written to, not watched yet
    // Every notifier the driver made, kept for the next sockets: a
    // connection of its own per request would otherwise make and free two
    // notifiers each time.
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    std::vector<QSocketNotifier *> m_idleReads, m_idleWrites;  // of those, the ones not in use
};
