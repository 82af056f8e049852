// GET requests against a loopback server, through THTTP (driven by the Qt
// event loop, body pieces delivered to a handler) and through a plain
// blocking libcurl loop with the same request options, for a 2 KB and a
// 200 KB body.
//
// First the usual Google Benchmark table of the time per request. Then the
// comparison: rounds in which a block of requests through THTTP and the same
// block through the plain loop run right after each other (in turns, which
// one goes first), so that both meet the same load of the machine; for each
// size the program prints the median over the rounds of THTTP's time over
// the plain loop's, in wall time and in processor time of the thread, and
// whether each meets the goal of at most 1.3.
#include "loopback.h"
#include "measure.h"
#include "platform/base/http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 1.3;
constexpr int kSmall = 2 * 1024;
constexpr int kLarge = 200 * 1024;

// The server's replies: 200 with as many body bytes as the path says
// ("/2048"), for the two sizes measured.
class Replies {
public:
    Replies()
    {
        for (int size : {kSmall, kLarge}) {
            const std::string body(size_t(size), 'x');
            m_replies[size] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
    }
    void serve(int connection) const
    {
        const std::string head = LoopbackServer::receive(connection).data;
        // "GET /<size> HTTP/1.0"
        const size_t slash = head.find('/');
        const int size = slash == std::string::npos ? kSmall : std::atoi(head.c_str() + slash + 1);
        const auto it = m_replies.find(size);
        LoopbackServer::sendAll(connection, it == m_replies.end() ? m_replies.at(kSmall) : it->second);
    }

private:
    std::map<int, std::string> m_replies;
};

LoopbackServer *g_server = nullptr;

std::string url(int size) { return "http://127.0.0.1:" + std::to_string(g_server->port()) + "/" + std::to_string(size); }

// One GET of a body of the given size through THTTP; the handler counts the
// bytes of the pieces.
class ThroughTHTTP {
public:
    explicit ThroughTHTTP(int size)
    {
        m_http.setWinsockLoaded(true);
        m_http.setURL(QString::fromStdString(url(size)));
        QObject::connect(&m_http, &THTTP::OnTransfer,
                         [this](qint64, const QByteArray &piece) { m_bytes += piece.size(); });
    }
    bool get()
    {
        m_http.setAction(THTTP::httpGet); // raises on failure
        return true;
    }
    long long bytes() const { return m_bytes; }

private:
    THTTP m_http;
    long long m_bytes = 0;
};

size_t countBytes(char *, size_t size, size_t count, void *userp)
{
    *static_cast<long long *>(userp) += (long long)(size * count);
    return size * count;
}

size_t ignoreHeader(char *, size_t size, size_t count, void *) { return size * count; }

// The same GET through a blocking libcurl easy handle with THTTP's options.
class ThroughPlainCurl {
public:
    explicit ThroughPlainCurl(int size) : m_address(url(size))
    {
        m_easy = curl_easy_init();
        curl_easy_setopt(m_easy, CURLOPT_URL, m_address.c_str());
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "devSoft's HTTP Component V1.0");
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
        curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &ignoreHeader);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &countBytes);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &m_bytes);
    }
    ~ThroughPlainCurl() { curl_easy_cleanup(m_easy); }
    ThroughPlainCurl(const ThroughPlainCurl &) = delete;
    ThroughPlainCurl &operator=(const ThroughPlainCurl &) = delete;
    bool get() { return curl_easy_perform(m_easy) == CURLE_OK; }
    long long bytes() const { return m_bytes; }

private:
    std::string m_address;
    CURL *m_easy = nullptr;
    long long m_bytes = 0;
};

template <class Client>
void BM_Get(benchmark::State &state)
{
    const int size = int(state.range(0));
    Client client(size);
    bool ok = true;
    for (auto _ : state)
        ok = client.get() && ok;
    if (!ok || client.bytes() != (long long)state.iterations() * size)
        state.SkipWithError("request failed or wrong number of body bytes");
    state.SetBytesProcessed(client.bytes());
}

void BM_THTTP(benchmark::State &state) { BM_Get<ThroughTHTTP>(state); }
void BM_PlainCurl(benchmark::State &state) { BM_Get<ThroughPlainCurl>(state); }

BENCHMARK(BM_THTTP)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_PlainCurl)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2);

constexpr int kRounds = 21;

struct BlockTime {
    double wall = -1; // seconds; negative when a request failed
    double cpu = -1;  // processor time of the thread, seconds
};

template <class Client>
BlockTime timeBlock(Client &client, int requests)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    for (int i = 0; i < requests; ++i) {
        if (!client.get())
            return {};
    }
    return {double(t.nsecsElapsed()) / 1e9, (cpuMs() - cpu0) / 1e3};
}

struct Ratios {
    double wall = -1;
    double cpu = -1;
};

// The medians over the rounds of THTTP's time over the plain loop's time.
Ratios medianRatios(int size, int requests)
{
    ThroughTHTTP viaTHTTP(size);
    ThroughPlainCurl viaCurl(size);
    timeBlock(viaTHTTP, requests / 4 + 1); // warm-up
    timeBlock(viaCurl, requests / 4 + 1);
    std::vector<double> wall, cpu;
    for (int round = 0; round < kRounds; ++round) {
        BlockTime thttp, plain;
        if (round % 2 == 0) {
            thttp = timeBlock(viaTHTTP, requests);
            plain = timeBlock(viaCurl, requests);
        } else {
            plain = timeBlock(viaCurl, requests);
            thttp = timeBlock(viaTHTTP, requests);
        }
        if (thttp.wall <= 0 || plain.wall <= 0)
            return {};
        wall.push_back(thttp.wall / plain.wall);
        cpu.push_back(thttp.cpu / std::max(plain.cpu, 1e-9));
    }
    return {median(wall), median(cpu)};
}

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
        const Replies replies;
        LoopbackServer server([&replies](int connection) { replies.serve(connection); });
        g_server = &server;
        benchmark::RunSpecifiedBenchmarks();
        try {
            for (const auto &[size, requests] : {std::pair{kSmall, 200}, std::pair{kLarge, 50}}) {
                const Ratios ratio = medianRatios(size, requests);
                if (ratio.wall <= 0) {
                    std::printf("%d KB body: a request failed\n", size / 1024);
                    rc = 1;
                    continue;
                }
                std::printf("THTTP / plain libcurl, %d KB body, median of %d rounds of %d requests: wall time %.3f "
                            "(goal <= %.1f: %s), processor time %.3f (%s)\n",
                            size / 1024, kRounds, requests, ratio.wall, kGoal, ratio.wall <= kGoal ? "met" : "NOT met",
                            ratio.cpu, ratio.cpu <= kGoal ? "met" : "NOT met");
            }
        } catch (const std::exception &e) {
            std::printf("request failed: %s\n", e.what());
            rc = 1;
        }
        g_server = nullptr;
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return rc;
}
