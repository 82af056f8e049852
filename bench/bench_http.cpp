// GET requests against a loopback server, through THTTP (driven by the Qt
// event loop, body pieces delivered to a handler) and through a plain
// blocking libcurl loop with the same request options, for a 2 KB and a
// 200 KB body. The repetitions of all four run interleaved in random order;
// for each size the program prints the median time of THTTP over the median
// time of the plain loop and whether it meets the goal of at most 1.3.
#include "platform/http.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kGoal = 1.3;
constexpr int kSmall = 2 * 1024;
constexpr int kLarge = 200 * 1024;

// A minimal HTTP/1.0 server on its own thread: one connection at a time,
// reads the request head, answers 200 with as many body bytes as the path
// says ("/2048") and closes.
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
        for (int size : {kSmall, kLarge}) {
            const std::string body(size_t(size), 'x');
            m_replies[size] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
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
            // "GET /<size> HTTP/1.0"
            const size_t slash = head.find('/');
            const int size = slash == std::string::npos ? kSmall : std::atoi(head.c_str() + slash + 1);
            const auto it = m_replies.find(size);
            const std::string &reply = it == m_replies.end() ? m_replies[kSmall] : it->second;
            size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::close(c);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::map<int, std::string> m_replies;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

LoopbackServer *g_server = nullptr;

std::string url(int size) { return "http://127.0.0.1:" + std::to_string(g_server->port()) + "/" + std::to_string(size); }

void BM_THTTP(benchmark::State &state)
{
    const int size = int(state.range(0));
    THTTP http;
    http.setWinsockLoaded(true);
    http.setURL(QString::fromStdString(url(size)));
    qint64 bytes = 0;
    QObject::connect(&http, &THTTP::OnTransfer, [&](qint64, const QByteArray &piece) { bytes += piece.size(); });
    for (auto _ : state)
        http.setAction(THTTP::httpGet);
    if (bytes != qint64(state.iterations()) * size)
        state.SkipWithError("wrong number of body bytes");
    state.SetBytesProcessed(bytes);
}

size_t countBytes(char *, size_t size, size_t count, void *userp)
{
    *static_cast<long long *>(userp) += (long long)(size * count);
    return size * count;
}

size_t ignoreHeader(char *, size_t size, size_t count, void *) { return size * count; }

void BM_PlainCurl(benchmark::State &state)
{
    const int size = int(state.range(0));
    CURL *e = curl_easy_init();
    long long bytes = 0;
    const std::string address = url(size);
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "devSoft's HTTP Component V1.0");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ignoreHeader);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &countBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &bytes);
    bool ok = true;
    for (auto _ : state)
        ok = curl_easy_perform(e) == CURLE_OK && ok;
    curl_easy_cleanup(e);
    if (!ok || bytes != (long long)state.iterations() * size)
        state.SkipWithError("request failed");
    state.SetBytesProcessed(bytes);
}

constexpr int kRepetitions = 15;

BENCHMARK(BM_THTTP)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_PlainCurl)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1)
    ->Repetitions(kRepetitions);

// Console output as usual, plus the median real time of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Repetitions of the four benchmarks run interleaved in random order,
    // so that a slow phase of the machine hits both sides alike.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char onlyAggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave, onlyAggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    int rc = 0;
    {
        LoopbackServer server;
        g_server = &server;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (int size : {kSmall, kLarge}) {
            const std::string suffix = "/" + std::to_string(size);
            const auto t = reporter.medians.find("BM_THTTP" + suffix);
            const auto p = reporter.medians.find("BM_PlainCurl" + suffix);
            if (t == reporter.medians.end() || p == reporter.medians.end() || p->second <= 0) {
                std::printf("%d KB body: no result\n", size / 1024);
                rc = 1;
                continue;
            }
            const double ratio = t->second / p->second;
            std::printf("THTTP / plain libcurl, %d KB body, median of %d: %.3f (goal <= %.1f: %s)\n", size / 1024,
                        kRepetitions, ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
        }
        g_server = nullptr;
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return rc;
}
