/*
 * Blocks in a nested event loop until wake(); an earlier wake makes the next wait return at once.
 */
#include "platform/base/loopwait.h"

#include <QEventLoop>
#include <QPointer>

LoopWait::~LoopWait()
{
    if (m_loop)
        m_loop->quit();
}

void LoopWait::wake()
{
    m_woken = true;
    if (m_loop)
        m_loop->quit();
}

void LoopWait::clear() { m_woken = false; }

bool LoopWait::wait(QObject *owner)
{
    if (!m_woken) {
        const QPointer<QObject> alive(owner);
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        // Owner destroyed: this object went with it, so m_loop is left alone.
        if (!alive)
            return false;
        m_loop = nullptr;
    }
    m_woken = false;
    return true;
}
