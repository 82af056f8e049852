/*
 * Runs each handler inside a try block that shows Exception and std::exception messages in an
 * error box, counting nested handlers in g_depth. Actions from whenHandlersReturned collect in
 * g_waiting; one zero-delay timer, queued once the depth is zero, runs them all, each guarded.
 */
#include "platform/ui/guard.h"
#include "platform/ui/dialogs.h"
#include "platform/base/exceptions.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>
#include <vector>

namespace {

int g_depth = 0;
std::vector<std::function<void()>> g_waiting;
bool g_flushQueued = false;

void flushWaiting()
{
    g_flushQueued = false;
    if (g_depth > 0)
        return; // queued again when the outermost handler returns
    std::vector<std::function<void()>> actions;
    // Swapping first means actions queued while these run land in a fresh list and wait for a
    // later flush.
    actions.swap(g_waiting);
    for (auto &action : actions)
        runHandler(action);
}

void queueFlush()
{
    if (g_flushQueued || g_waiting.empty())
        return;
    // The flag keeps at most one timer pending, however many actions are queued.
    g_flushQueued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), flushWaiting);
}

} // namespace

void runHandler(const std::function<void()> &handler)
{
    struct Depth {
        Depth() { ++g_depth; }
        ~Depth()
        {
            if (--g_depth == 0)
                queueFlush();
        }
    } depth;
    try {
        handler();
    } catch (const Exception &e) {
        ShowErrorBox(e.message());
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
}

int handlerDepth() { return g_depth; }

void whenHandlersReturned(std::function<void()> action)
{
    g_waiting.push_back(std::move(action));
    if (g_depth == 0)
        queueFlush();
}
