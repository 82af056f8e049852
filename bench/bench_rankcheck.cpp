// Rank checks of one 5 MB result page through the main window against a
// loopback server: the page is received, kept and scanned (the site is not
// on it, so the whole page is scanned). Prints the time of a check and the
// longest gap between window events during it (a 5 ms timer's ticks), median
// over the repetitions and the worst one, against the goal of under 100 ms.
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

    std::vector<double> checkMs, gaps;
    for (int i = 0; i < kRepetitions; ++i) {
        EventGapWatch events;
        QElapsedTimer t;
        t.start();
        form->rankbtn->click(); // returns when the check is over
        checkMs.push_back(double(t.nsecsElapsed()) / 1e6);
        gaps.push_back(events.longestGapMs());
        if (form->iscb->text() != QLatin1String("Checked InfoSeek") || form->rankpage.size() != page.size()) {
            std::fprintf(stderr, "the check did not read the page (%s, %lld bytes)\n", qPrintable(form->iscb->text()),
                         static_cast<long long>(form->rankpage.size()));
            return 1;
        }
        std::printf("repetition %d: check %.1f ms, longest gap between window events %.1f ms (%d ticks)\n", i + 1,
                    checkMs.back(), gaps.back(), events.ticks());
    }
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    std::printf("Rank check of one %lld-byte result page: median %.1f ms\n", static_cast<long long>(page.size()),
                median(checkMs));
    std::printf("Longest gap between window events during a check: median %.1f ms, at most %.1f ms (goal < %.0f ms): %s\n",
                median(gaps), worst, kEventGapGoalMs, worst < kEventGapGoalMs ? "goal met" : "goal NOT met");
    delete form;
    return 0;
}
