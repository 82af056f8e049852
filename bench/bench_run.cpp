// Whole submission runs of 500 engines (one site) through the main window
// against a loopback server, timed per engine, beside a plain blocking
// libcurl loop that sends the same requests to the same server. Prints the
// ratio run / plain loop per engine in processor time of the program's
// thread and in wall time (each run over the plain loop right after it,
// median over interleaved repetitions; goal: 1.5 or less), and how well
// window events were served during the runs (a 5 ms timer's ticks and the
// longest gap between them over all runs). To show where the time goes it
// also times, in the same repetitions, the same requests through THTTP alone
// and the reading of the engine data files with the building of the requests
// alone.
//
// The server is a small C++ HTTP/1.0 server on a thread of its own (accept,
// read the request with its body, answer "200 OK", close), so that the
// server's own time stays small beside the client's.
#include "eventgaps.h"
#include "loopback.h"
#include "windowbench.h"
#include "measure.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"
#include "submit/enginerequest.h"
#include "platform/ui/sortedlist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEngines = 500;
constexpr int kRepetitions = 7;
constexpr double kGoal = 1.5;

struct Request {
    std::string path;
    std::string body;
};

// Answers every request "200 OK" and, while asked to, keeps what arrived.
class Recorder {
public:
    void record(bool on) { m_record = on; }
    std::vector<Request> takeRecorded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_recorded);
    }
    void serve(int connection)
    {
        static const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nOK";
        const LoopbackServer::Received r = LoopbackServer::receive(connection);
        if (m_record && r.headEnd != std::string::npos) {
            const size_t sp1 = r.data.find(' '), sp2 = r.data.find(' ', sp1 + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recorded.push_back({r.data.substr(sp1 + 1, sp2 - sp1 - 1), r.data.substr(r.headEnd + 4)});
        }
        LoopbackServer::sendAll(connection, reply);
    }

private:
    std::atomic<bool> m_record{false};
    std::mutex m_mutex;
    std::vector<Request> m_recorded;
};

// An engine data file shaped like the shipped ones: fields, 137 categories,
// two extra fields.
QByteArray engineFile(int port, const QString &name)
{
    QString text = QStringLiteral("[SITE]\r\nACTION=http://127.0.0.1:%1/add/%2\r\nMETHOD=POST\r\nURL=http://www.%2.example/\r\n\r\n")
                       .arg(port)
                       .arg(name);
    text += QStringLiteral("[Fields]\r\nURL=url\r\nTITLE=title\r\nNAME=name\r\nEMAIL=email\r\nCOMPANY=\r\nADDRESS=\r\n"
                           "CITY=city\r\nSTATE=state\r\nZIP=\r\nCOUNTRY=country\r\nPHONE=\r\nFAX=\r\nDESC=comments\r\n"
                           "KEYWORDS=keywords\r\ncategory=cat\r\n\r\n[Categories]\r\n");
    for (int i = 0; i <= 136; ++i)
        text += QStringLiteral("%1=Category_%1/Sub_%1\r\n").arg(i);
    text += QStringLiteral("\r\n[ExtraFields]\r\nextrafields=2\r\nExtra1=.done,Add+Site\r\nExtra2=rurl,\r\n");
    return text.toUtf8();
}

// Answers the run's two message boxes at once, noting when each appeared.
class BoxAnswerer : public QObject {
public:
    std::vector<qint64> shownAt; // ns since `clock` started
    std::vector<qint64> cpuAt;   // the thread's processor time then
    QElapsedTimer clock;

protected:
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                shownAt.push_back(clock.nsecsElapsed());
                cpuAt.push_back(threadCpuNs());
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
        }
        return false;
    }
};

struct RunResult {
    double perEngineUs;
    double cpuPerEngineUs;
    double longestEventGapMs;
    int ticks;
};

RunResult timeRun(TForm1 &form, BoxAnswerer &answerer)
{
    answerer.shownAt.clear();
    answerer.cpuAt.clear();
    answerer.clock.start();
    EventGapWatch events;
    form.BitBtn1->click();
    if (answerer.shownAt.size() != 2 || form.successlist->count() != kEngines) {
        std::fprintf(stderr, "the run did not post every engine (%d posted)\n", form.successlist->count());
        std::exit(1);
    }
    // From the first message (the run's start) to "Submission Complete.".
    return {double(answerer.shownAt[1] - answerer.shownAt[0]) / 1000.0 / kEngines,
            double(answerer.cpuAt[1] - answerer.cpuAt[0]) / 1000.0 / kEngines, events.longestGapMs(), events.ticks()};
}

size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

struct Timing {
    double wallUs;
    double cpuUs;
};

Timing timePlain(const std::vector<Request> &requests, int port)
{
    CURL *e = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    QElapsedTimer t;
    t.start();
    const qint64 cpu0 = threadCpuNs();
    bool ok = true;
    for (const Request &r : requests) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + r.path;
        curl_easy_reset(e);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "devSoft's HTTP Component V1.0");
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
        ok = curl_easy_perform(e) == CURLE_OK && ok;
    }
    const double us = double(t.nsecsElapsed()) / 1000.0 / double(requests.size());
    const double cpuUs = double(threadCpuNs() - cpu0) / 1000.0 / double(requests.size());
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    if (!ok) {
        std::fprintf(stderr, "a plain request failed\n");
        std::exit(1);
    }
    return {us, cpuUs};
}

// The same requests through THTTP alone (no window work, no data files).
Timing timeClientAlone(const std::vector<Request> &requests, int port)
{
    THTTP http;
    http.setWinsockLoaded(true);
    http.setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QElapsedTimer t;
    t.start();
    const qint64 cpu0 = threadCpuNs();
    for (const Request &r : requests) {
        http.setURL(host + QString::fromStdString(r.path));
        http.setBody(QByteArray::fromStdString(r.body));
        http.setAction(THTTP::httpPost);
    }
    return {double(t.nsecsElapsed()) / 1000.0 / double(requests.size()),
            double(threadCpuNs() - cpu0) / 1000.0 / double(requests.size())};
}

// Reading every engine data file and building its request, as the run does.
double timeBuilding(TForm1 &form, const QStringList &engines)
{
    int category = 0;
    QElapsedTimer t;
    t.start();
    for (const QString &e : engines)
        form.buildRequest(e, category);
    return double(t.nsecsElapsed()) / 1000.0 / double(engines.size());
}

} // namespace

int main(int argc, char **argv)
{
    const WindowBenchFolders folders;
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    Recorder recorder;
    LoopbackServer server([&recorder](int connection) { recorder.serve(connection); });
    QStringList engines;
    for (int i = 1; i <= kEngines; ++i) {
        const QString name = QStringLiteral("Engine%1").arg(i, 3, 10, QLatin1Char('0'));
        engines << name;
        writeBenchFile(folders.path(QStringLiteral("data/") + name + QStringLiteral(".vrx")), engineFile(server.port(), name));
    }
    folders.writeStartupFiles(engines);

    BoxAnswerer answerer;
    app.installEventFilter(&answerer);
    auto *form = new TForm1;
    form->show();
    QApplication::processEvents();
    setEntries(form->ListBox2, engines, true);
    setEntries(form->ListBox3, engines, true);
    addSorted(form->ListBox4, QStringLiteral("http://www.mysite.example/"));
    form->url1->setEditText(QStringLiteral("http://"));
    form->url2->setText(QStringLiteral("www.mysite.example/"));
    form->rebuildUrl();
    form->title->setText(QStringLiteral("My Site"));
    form->name->setText(QStringLiteral("Jo Doe"));
    form->email->setText(QStringLiteral("jo@example.com"));
    form->key1->setText(QStringLiteral("widgets"));
    form->key2->setText(QStringLiteral("gadgets"));
    form->category->setEditText(QStringLiteral("Personal"));
    // "Submit!" is pressed on the Submit page, which shows the run.
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    QApplication::processEvents();

    // A first run (not counted) records the requests the other loops send.
    recorder.record(true);
    timeRun(*form, answerer);
    recorder.record(false);
    const std::vector<Request> requests = recorder.takeRecorded();
    if (int(requests.size()) != kEngines) {
        std::fprintf(stderr, "recorded %d requests\n", int(requests.size()));
        return 1;
    }
    timePlain(requests, server.port());

    std::vector<double> run, plain, client, clientCpu, building, paired, runCpu, plainCpu, pairedCpu, clientPairedCpu;
    double worstGap = 0;
    int ticks = 0;
    for (int i = 0; i < kRepetitions; ++i) {
        const RunResult r = timeRun(*form, answerer);
        run.push_back(r.perEngineUs);
        runCpu.push_back(r.cpuPerEngineUs);
        worstGap = std::max(worstGap, r.longestEventGapMs);
        ticks += r.ticks;
        const Timing pl = timePlain(requests, server.port());
        plain.push_back(pl.wallUs);
        plainCpu.push_back(pl.cpuUs);
        paired.push_back(run.back() / plain.back());
        pairedCpu.push_back(runCpu.back() / plainCpu.back());
        const Timing alone = timeClientAlone(requests, server.port());
        client.push_back(alone.wallUs);
        clientCpu.push_back(alone.cpuUs);
        clientPairedCpu.push_back(alone.cpuUs / plainCpu.back());
        building.push_back(timeBuilding(*form, engines));
        std::printf("repetition %d (us per engine): run %.1f, plain libcurl %.1f, THTTP alone %.1f, data files and "
                    "requests %.1f; processor time: run %.1f, plain libcurl %.1f, THTTP alone %.1f; longest gap "
                    "between window events %.1f ms\n",
                    i + 1, run.back(), plain.back(), client.back(), building.back(), runCpu.back(), plainCpu.back(),
                    clientCpu.back(), r.longestEventGapMs);
    }
    const double p = median(plain);
    std::printf("Submission run of %d engines (one site): median %.1f us per engine (processor time %.1f us); plain "
                "libcurl loop sending the same requests: median %.1f us (processor time %.1f us)\n",
                kEngines, median(run), median(runCpu), p, median(plainCpu));
    std::printf("Where the run's wall time goes, over plain libcurl: THTTP alone %.3f, reading the data files and "
                "building the requests %.3f, the rest (display, lists, events) %.3f\n",
                median(client) / p, median(building) / p, (median(run) - median(client) - median(building)) / p);
    std::printf("THTTP alone / plain libcurl in processor time, median of pairs: %.3f\n", median(clientPairedCpu));
    const double cpuRatio = median(pairedCpu);
    const double wallRatio = median(paired);
    std::printf("Run / plain libcurl per engine, median of pairs: processor time %.3f (goal <= %.1f: %s), wall time "
                "%.3f (%s)\n",
                cpuRatio, kGoal, cpuRatio <= kGoal ? "goal met" : "goal NOT met", wallRatio,
                wallRatio <= kGoal ? "goal met" : "goal NOT met");
    std::printf("Window events during the runs: %d timer ticks (every 5 ms); longest gap between them over all %d "
                "runs: %.1f ms (goal < %.0f ms): %s\n",
                ticks, kRepetitions, worstGap, kEventGapGoalMs,
                worstGap < kEventGapGoalMs ? "goal met" : "goal NOT met");
    delete form;
    curl_global_cleanup();
    return 0;
}
