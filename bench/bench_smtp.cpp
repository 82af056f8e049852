// How well window events are served while a mail goes out, while a 5 ms
// timer stands for the window's events, in two cases:
// - a report-sized mail to a slow server (a small C++ SMTP server on a
//   thread of its own) that holds each of its replies for 2 seconds (the
//   greeting, EHLO, MAIL, RCPT, DATA, the reply after the message text and
//   QUIT);
// - a 10 MB text (outside ASCII, so all of it is encoded) to a server that
//   answers at once: composing and sending it.
// Prints, for each repetition, the send's time and the longest gap between
// two timer ticks, then for each case the median send time, the worst gap
// over all repetitions and whether the goal (longest gap under 100 ms) is
// met.
//
// Usage: bench_smtp [repetitions] [hold in ms]   (3 and 2000 by default)
#include "loopback.h"
#include "measure.h"
#include "platform/base/smtp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

constexpr double kGoalMs = 100;

// The lines (up to LF) of a connection.
class LineReader {
public:
    explicit LineReader(int connection) : m_connection(connection) {}
    // The next line; false when the connection ends first.
    bool next(std::string &line)
    {
        char buf[64 * 1024];
        while (true) {
            const size_t nl = m_pending.find('\n', m_at);
            if (nl != std::string::npos) {
                line.assign(m_pending, m_at, nl + 1 - m_at);
                m_at = nl + 1;
                return true;
            }
            m_pending.erase(0, m_at);
            m_at = 0;
            const ssize_t n = ::recv(m_connection, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            m_pending.append(buf, size_t(n));
        }
    }

private:
    int m_connection;
    std::string m_pending;
    size_t m_at = 0;
};

// Plain SMTP, every reply held back for `holdMs`.
void serveSlowly(int connection, int holdMs)
{
    const auto reply = [connection, holdMs](const std::string &text) {
        if (holdMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        LoopbackServer::sendAll(connection, text);
    };
    LineReader lines(connection);
    std::string line;
    reply("220 bench ready\r\n");
    while (lines.next(line)) {
        const std::string verb = line.substr(0, 4);
        if (verb == "QUIT") {
            reply("221 bye\r\n");
            return;
        }
        if (verb == "DATA") {
            reply("354 go on\r\n");
            while (lines.next(line) && line != ".\r\n") {
            }
            reply("250 taken\r\n");
            continue;
        }
        reply(verb == "EHLO" ? "250-bench\r\n250 8BITMIME\r\n" : "250 ok\r\n");
    }
}

struct Result {
    double sendMs = 0;
    double longestGapMs = 0;
    bool ok = false;
};

Result sendOnce(int port, const QStringList &body)
{
    TmsMessage message;
    message.setSenderAddress(QStringLiteral("me@acme.example"));
    message.setSenderName(QStringLiteral("Bench"));
    message.addRecipient(QStringLiteral("you@peer.test"));
    message.setSubject(QStringLiteral("Report"));
    message.setBody(body);
    TmsSMTP smtp;
    smtp.setServer(QStringLiteral("127.0.0.1:%1").arg(port));
    smtp.setMailMessage(&message);

    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    QElapsedTimer took;
    took.start();
    sinceTick.start();
    ticks.start(5);
    Result r;
    try {
        smtp.SendMail();
        r.ok = true;
    } catch (const ESMTP &e) {
        std::fprintf(stderr, "send failed: %s\n", qPrintable(e.message()));
    }
    ticks.stop();
    r.sendMs = double(took.elapsed());
    r.longestGapMs = double(qMax(longest, sinceTick.elapsed()));
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int holdMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 2000;

    // Report-sized, every reply held.
    LoopbackServer slow([holdMs](int connection) { serveSlowly(connection, holdMs); });
    QStringList report;
    for (int i = 0; i < 60; ++i)
        report << QStringLiteral("Engine %1 ........................ submitted").arg(i);
    report << QStringLiteral(".") << QStringLiteral("Site Submissions by Acme");
    // 10 MB.
    LoopbackServer quick([](int connection) { serveSlowly(connection, 0); });
    QStringList large;
    qsizetype size = 0;
    for (int i = 0; size < 10 * 1000 * 1000; ++i) {
        large << QStringLiteral("Engine %1: Gr\u00FC\u00DFe aus K\u00F6ln, submitted to the directory").arg(i);
        size += large.last().size();
    }

    const struct {
        QString name;
        const LoopbackServer &server;
        const QStringList &body;
    } cases[] = {
        {QStringLiteral("Mail send with every reply held %1 ms").arg(holdMs), slow, report},
        {QStringLiteral("10 MB mail text"), quick, large},
    };
    bool allMet = true;
    for (const auto &c : cases) {
        std::vector<double> sends;
        double worstGap = 0;
        for (int i = 0; i < repetitions; ++i) {
            const Result r = sendOnce(c.server.port(), c.body);
            if (!r.ok)
                return 1;
            std::printf("%s, repetition %d: send %.0f ms, longest gap between window events %.1f ms\n",
                        qPrintable(c.name), i + 1, r.sendMs, r.longestGapMs);
            sends.push_back(r.sendMs);
            worstGap = std::max(worstGap, r.longestGapMs);
        }
        const bool met = worstGap < kGoalMs;
        allMet = allMet && met;
        std::printf("%s: median send %.0f ms; longest gap between window events, worst of %d repetitions %.1f ms "
                    "(goal < %.0f ms): %s\n",
                    qPrintable(c.name), median(sends), repetitions, worstGap, kGoalMs,
                    met ? "goal met" : "goal NOT met");
    }
    std::printf("Window events during a mail send: %s\n", allMet ? "goal met" : "goal NOT met");
    return 0;
}
