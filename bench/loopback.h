#pragma once
// A small HTTP server on 127.0.0.1 for the benchmarks, on a thread of its
// own so that its time stays apart from the client's: it takes one
// connection at a time, hands it to `serve` and closes it.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class LoopbackServer {
public:
    // Called on the server's thread with each accepted connection.
    using Serve = std::function<void(int connection)>;

    explicit LoopbackServer(Serve serve);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return m_port; }

    // A request as it arrived: the head, and after it the body as long as its
    // Content-Length says. headEnd is std::string::npos when the head never
    // ended.
    struct Received {
        std::string data;
        size_t headEnd = std::string::npos;
    };
    static Received receive(int connection);
    static void sendAll(int connection, const std::string &bytes);

private:
    void run();

    Serve m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
