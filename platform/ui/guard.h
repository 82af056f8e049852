#pragma once
// The handler guard. Every handler connected to a control runs inside it: an
// error the handler raises is shown in the error box with the application's
// title, the handler stops there and the program goes on. Nothing thrown
// unwinds through the event loop.
//
// The guard also counts the handlers under way (nested ones included, since a
// handler that waits for the network lets other handlers run inside it), so
// that work which must wait until every handler has returned can be queued
// with whenHandlersReturned().
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

// Runs `handler`; an Exception (or any std::exception) it raises is shown in
// the error box.
void runHandler(const std::function<void()> &handler);

// The number of guarded handlers under way.
int handlerDepth();

// Runs `action` from the event loop once no guarded handler is under way
// (soon, when none is under way now).
void whenHandlersReturned(std::function<void()> action);

// connectGuarded(sender, &Sender::signal, receiver, &Receiver::handler)
// connects a signal to a handler method taking no arguments;
// connectGuarded(sender, &Sender::signal, context, functor) connects it to a
// functor that takes the signal's arguments (or none). Either way the handler
// runs inside the guard.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { runHandler([&] { (receiver->*handler)(); }); });
}

template <typename Sender, typename Signal, typename Functor>
    requires(!std::is_member_function_pointer_v<std::decay_t<Functor>>)
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, const QObject *context,
                                       Functor &&functor)
{
    return QObject::connect(sender, signal, context,
                            [f = std::forward<Functor>(functor)](auto &&...args) mutable {
                                runHandler([&] {
                                    if constexpr (std::is_invocable_v<Functor &, decltype(args)...>)
                                        f(std::forward<decltype(args)>(args)...);
                                    else
                                        f();
                                });
                            });
}
