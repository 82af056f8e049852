#pragma once
// The wait of a network client (HTTP, SMTP, FTP): a local QEventLoop that
// runs window events until a socket or timer event of the client calls
// wake().
// A wake that came before the wait (a handler may have run an event loop of
// its own meanwhile) ends the next wait at once, so that the client looks
// again before it waits.
class QEventLoop;
class QObject;

class LoopWait {
public:
    LoopWait() = default;
    // Ends a wait under way: its owner is being destroyed.
    ~LoopWait();
    LoopWait(const LoopWait &) = delete;
    LoopWait &operator=(const LoopWait &) = delete;

    void wake();
    // Forgets a wake that came before a new exchange.
    void clear();
    // Waits until wake(). False when `owner` (which holds this object) was
    // destroyed meanwhile; nothing of it may be touched then.
    bool wait(QObject *owner);

private:
    QEventLoop *m_loop = nullptr;
    bool m_woken = false;
};
