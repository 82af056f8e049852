// Rank checks of one 5 MB result page through the main window against a
// loopback server: the page is received and scanned as it arrives (the site
// is not on it, so the whole page is scanned). Prints the time of a check
// (wall and processor time, medians over the repetitions) and the longest
// gap between window events (a 5 ms timer's ticks) over all repetitions,
// against the goal of under 100 ms.
#include "eventgaps.h"
#include "loopback.h"
#include "measure.h"
#include "resultpage.h"
#include "windowbench.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kPageSize = 5 * 1024 * 1024;
constexpr int kRepetitions = 9;

} // namespace

int main(int argc, char **argv)
{
    const WindowBenchFolders folders;
    QApplication app(argc, argv);
    folders.writeStartupFiles({QStringLiteral("Engine")});

    const QByteArray page = infoseekResultPage(kPageSize);
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + std::to_string(page.size()) + "\r\n\r\n" + page.toStdString();
    LoopbackServer server([&reply](int connection) {
        LoopbackServer::receive(connection);
        LoopbackServer::sendAll(connection, reply);
    });

    auto *form = new TForm1;
    form->show();
    QApplication::processEvents();
    form->implementer.rankHosts[0] = QStringLiteral("127.0.0.1:%1").arg(server.port());
    form->iscb->setChecked(true);
    form->depthedit->setEditText(QStringLiteral("25"));
    form->sitetorankedit->setEditText(QStringLiteral("www.mysite.com"));
    form->keyphraseedit->setText(QStringLiteral("web site"));
    form->PageControl1->setCurrentWidget(form->TabSheet7);
    QApplication::processEvents();

    qint64 received = 0;
    QObject::connect(form->HTTP2, &THTTP::OnTransfer, form, [&received](qint64 total, const QByteArray &) {
        received = total;
    });
    std::vector<double> checkMs, checkCpuMs;
    double worstGap = 0;
    for (int i = 0; i < kRepetitions; ++i) {
        EventGapWatch events;
        received = 0;
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        form->rankbtn->click(); // returns when the check is over
        checkCpuMs.push_back(cpuMs() - cpu0);
        checkMs.push_back(double(t.nsecsElapsed()) / 1e6);
        const double gap = events.longestGapMs();
        worstGap = std::max(worstGap, gap);
        if (form->iscb->text() != QLatin1String("Checked InfoSeek") || received != page.size()) {
            std::fprintf(stderr, "the check did not read the page (%s, %lld bytes)\n", qPrintable(form->iscb->text()),
                         static_cast<long long>(received));
            return 1;
        }
        std::printf("repetition %d: check %.1f ms (processor %.1f ms), longest gap between window events %.1f ms "
                    "(%d ticks)\n",
                    i + 1, checkMs.back(), checkCpuMs.back(), gap, events.ticks());
    }
    std::printf("Rank check of one %lld-byte result page: median %.1f ms, processor time median %.1f ms\n",
                static_cast<long long>(page.size()), median(checkMs), median(checkCpuMs));
    std::printf("Longest gap between window events over all %d checks: %.1f ms (goal < %.0f ms): %s\n",
                kRepetitions, worstGap, kEventGapGoalMs, worstGap < kEventGapGoalMs ? "goal met" : "goal NOT met");
    delete form;
    return 0;
}
