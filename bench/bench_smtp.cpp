// How well window events are served while a mail goes out to a slow server:
// the server (a small C++ SMTP server on a thread of its own) holds each of
// its replies for 2 seconds (the greeting, EHLO, MAIL, RCPT, DATA, the reply
// after the message text and QUIT), while a 5 ms timer stands for the
// window's events. Prints, for each repetition, the send's time and the
// longest gap between two timer ticks, then their medians and whether the
// goal (longest gap under 100 ms) is met.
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

// Reads one line (up to LF) of the connection; false when it ends first.
bool readLine(int connection, std::string &pending, std::string &line)
{
    char buf[4096];
    while (true) {
        const size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl + 1);
            pending.erase(0, nl + 1);
            return true;
        }
        const ssize_t n = ::recv(connection, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        pending.append(buf, size_t(n));
    }
}

// Plain SMTP, every reply held back for `holdMs`.
void serveSlowly(int connection, int holdMs)
{
    const auto reply = [connection, holdMs](const std::string &text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        LoopbackServer::sendAll(connection, text);
    };
    std::string pending;
    std::string line;
    reply("220 bench ready\r\n");
    while (readLine(connection, pending, line)) {
        const std::string verb = line.substr(0, 4);
        if (verb == "QUIT") {
            reply("221 bye\r\n");
            return;
        }
        if (verb == "DATA") {
            reply("354 go on\r\n");
            while (readLine(connection, pending, line) && line != ".\r\n") {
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

    LoopbackServer server([holdMs](int connection) { serveSlowly(connection, holdMs); });
    // A report-sized body with a line that starts with ".".
    QStringList body;
    for (int i = 0; i < 60; ++i)
        body << QStringLiteral("Engine %1 ........................ submitted").arg(i);
    body << QStringLiteral(".") << QStringLiteral("Site Submissions by Acme");

    std::vector<double> sends;
    std::vector<double> gaps;
    for (int i = 0; i < repetitions; ++i) {
        const Result r = sendOnce(server.port(), body);
        if (!r.ok)
            return 1;
        std::printf("repetition %d: send %.0f ms, longest gap between window events %.1f ms\n", i + 1, r.sendMs,
                    r.longestGapMs);
        sends.push_back(r.sendMs);
        gaps.push_back(r.longestGapMs);
    }
    const double gap = median(gaps);
    std::printf("Mail send with every reply held %d ms: median %.0f ms; longest gap between window events, median "
                "%.1f ms (goal < %.0f ms): %s\n",
                holdMs, median(sends), gap, kGoalMs, gap < kGoalMs ? "goal met" : "goal NOT met");
    return 0;
}
