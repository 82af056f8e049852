// 500 GET requests against a loopback server: through THTTP (event-loop
// driven) and through a plain blocking libcurl loop with the same options.
// Prints the ratio THTTP / plain; the goal is 1.3 or less.
#include "platform/http.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRequests = 500;

// A minimal HTTP/1.0 server on its own thread: one connection at a time,
// reads the request head, answers 200 with a 2 KB page and closes.
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 128) != 0) {
            std::perror("loopback server");
            std::exit(1);
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        const std::string body(2048, 'x');
        m_reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
                  + "\r\n\r\n" + body;
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        // Wake the accept() with one last connection.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(m_port);
        ::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::close(s);
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    void run()
    {
        while (true) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (m_stop) {
                if (c >= 0)
                    ::close(c);
                return;
            }
            if (c < 0)
                continue;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                head.append(buf, size_t(n));
            }
            size_t sent = 0;
            while (sent < m_reply.size()) {
                const ssize_t n = ::send(c, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::close(c);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::string m_reply;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

LoopbackServer *g_server = nullptr;

std::string url() { return "http://127.0.0.1:" + std::to_string(g_server->port()) + "/page.html"; }

void BM_THTTP_500Gets(benchmark::State &state)
{
    THTTP http;
    http.setWinsockLoaded(true);
    http.setURL(QString::fromStdString(url()));
    qint64 bytes = 0;
    QObject::connect(&http, &THTTP::OnTransfer, [&](qint64, const QByteArray &piece) { bytes += piece.size(); });
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i)
            http.setAction(THTTP::httpGet);
    }
    if (bytes != qint64(state.iterations()) * kRequests * 2048)
        state.SkipWithError("wrong number of body bytes");
    state.SetItemsProcessed(state.iterations() * kRequests);
}

size_t countBytes(char *, size_t size, size_t count, void *userp)
{
    *static_cast<long long *>(userp) += (long long)(size * count);
    return size * count;
}

void BM_PlainCurl_500Gets(benchmark::State &state)
{
    CURL *e = curl_easy_init();
    long long bytes = 0;
    const std::string address = url();
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "devSoft's HTTP Component V1.0");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &countBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &bytes);
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i)
            ok = curl_easy_perform(e) == CURLE_OK && ok;
    }
    curl_easy_cleanup(e);
    if (!ok || bytes != (long long)state.iterations() * kRequests * 2048)
        state.SkipWithError("request failed");
    state.SetItemsProcessed(state.iterations() * kRequests);
}

BENCHMARK(BM_THTTP_500Gets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainCurl_500Gets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Console output as usual, plus the real time of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int rc = 0;
    {
        LoopbackServer server;
        g_server = &server;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const auto t = reporter.times.find("BM_THTTP_500Gets");
        const auto p = reporter.times.find("BM_PlainCurl_500Gets");
        if (t != reporter.times.end() && p != reporter.times.end() && p->second > 0) {
            const double ratio = t->second / p->second;
            std::printf("THTTP/plain libcurl ratio for %d GET requests: %.3f (goal <= 1.3)\n", kRequests, ratio);
        }
        g_server = nullptr;
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return rc;
}
