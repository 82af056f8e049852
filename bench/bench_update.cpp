// Whole data-file updates through the update window against the loopback
// FTP peer (tests/peers/ftpserver.py), of 100 and of 1,200 listed files, with
// the debug panel (and so the trace, some 12 lines a file) shown. Prints the
// median time per file at each size (over interleaved repetitions): the
// window thread's processor time in user space (the trace's cost, without
// the peer's and the kernel's), its whole processor time (with the kernel's
// file system work, which grows with the files a folder has seen) and the
// wall time; their ratios (goal: the time per file at 1,200 files at most 1.5
// times that at 100); and the worst gap between the ticks of a 5 ms timer
// over all the updates (goal: under 100 ms).
#include "measure.h"
#include "platform/base/ftp.h"
#include "tests/support/ftppeer.h"
#include "update/Ftp_f.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kSmall = 100;
constexpr int kLarge = 1200;
constexpr int kRepetitions = 3;
constexpr double kGoal = 1.5;
constexpr double kGapGoalMs = 100;

// Any message box is a failed update: noted and closed.
class BoxCounter : public QObject {
public:
    int boxes = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                ++boxes;
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// Processor time of this thread in user space, in ms.
double userCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec) / 1e3;
}

struct Result {
    double perFileMs;     // wall time
    double cpuPerFileMs;  // processor time of this thread
    double userPerFileMs; // the same, in user space only
    double longestGapMs;
};

// One update of the files `peer` serves into a fresh data folder.
Result timeUpdate(FtpPeer &peer, int files, BoxCounter &boxes)
{
    QTemporaryDir base;
    QDir(base.path()).mkpath(QStringLiteral("data"));
    QDir::setCurrent(base.path());
    auto w = std::make_unique<Tftpform>();
    w->tHost->setText(peer.host());
    w->tUser->setText(FtpPeer::user());
    w->tPasswd->setText(FtpPeer::password());
    w->show();
    w->Button7->click(); // the debug panel with the trace
    QApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    const double userStart = userCpuMs();
    w->BitBtn2->click();
    const qint64 elapsed = clock.nsecsElapsed();
    const double cpu = cpuMs() - cpuStart;
    const double user = userCpuMs() - userStart;
    ticker.stop();

    const int got = int(QDir(base.filePath(QStringLiteral("data"))).entryList(QDir::Files).size());
    if (got != files || boxes.boxes > 0) {
        std::fprintf(stderr, "the update fetched %d of %d files\n", got, files);
        std::exit(1);
    }
    QDir::setCurrent(QDir::tempPath());
    return {double(elapsed) / 1e6 / files, cpu / files, user / files, double(longestGap) / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    BoxCounter boxes;
    app.installEventFilter(&boxes);

    // Engine data files of the size the maker ships.
    QByteArray content;
    for (int i = 0; content.size() < 4000; ++i)
        content += "Category_" + QByteArray::number(i) + "=Category/Sub_" + QByteArray::number(i) + "\r\n";
    FtpPeer small, large;
    for (int i = 0; i < kLarge; ++i) {
        const QString name = QStringLiteral("Engine%1.vrx").arg(i, 4, 10, QLatin1Char('0'));
        if (i < kSmall)
            small.put(name, content);
        large.put(name, content);
    }
    if (small.port() == 0 || large.port() == 0)
        return 1;

    timeUpdate(small, kSmall, boxes); // not counted
    std::vector<double> perSmall, perLarge, cpuSmall, cpuLarge, userSmall, userLarge;
    double longestGap = 0;
    for (int i = 0; i < kRepetitions; ++i) {
        const Result s = timeUpdate(small, kSmall, boxes);
        const Result l = timeUpdate(large, kLarge, boxes);
        perSmall.push_back(s.perFileMs);
        perLarge.push_back(l.perFileMs);
        cpuSmall.push_back(s.cpuPerFileMs);
        cpuLarge.push_back(l.cpuPerFileMs);
        userSmall.push_back(s.userPerFileMs);
        userLarge.push_back(l.userPerFileMs);
        longestGap = std::max({longestGap, s.longestGapMs, l.longestGapMs});
        std::printf("repetition %d: %d files %.2f ms per file (processor %.2f ms, user %.2f ms), %d files %.2f ms "
                    "per file (processor %.2f ms, user %.2f ms); longest gap %.1f / %.1f ms\n",
                    i + 1, kSmall, s.perFileMs, s.cpuPerFileMs, s.userPerFileMs, kLarge, l.perFileMs, l.cpuPerFileMs,
                    l.userPerFileMs, s.longestGapMs, l.longestGapMs);
    }
    const double userRatio = median(userLarge) / median(userSmall);
    const double cpuRatio = median(cpuLarge) / median(cpuSmall);
    const double wallRatio = median(perLarge) / median(perSmall);
    std::printf("FTP update, processor time in user space: median %.2f ms per file at %d files, %.2f ms per file "
                "at %d files\n",
                median(userSmall), kSmall, median(userLarge), kLarge);
    std::printf("FTP update, processor time: median %.2f ms per file at %d files, %.2f ms per file at %d files\n",
                median(cpuSmall), kSmall, median(cpuLarge), kLarge);
    std::printf("FTP update, wall time: median %.2f ms per file at %d files, %.2f ms per file at %d files\n",
                median(perSmall), kSmall, median(perLarge), kLarge);
    std::printf("Ratio %d/%d files, processor time in user space: %.3f (goal <= %.1f): %s\n", kLarge, kSmall,
                userRatio, kGoal, userRatio <= kGoal ? "goal met" : "goal NOT met");
    std::printf("Ratio %d/%d files, processor time: %.3f (goal <= %.1f): %s\n", kLarge, kSmall, cpuRatio, kGoal,
                cpuRatio <= kGoal ? "goal met" : "goal NOT met");
    std::printf("Ratio %d/%d files, wall time: %.3f (goal <= %.1f): %s\n", kLarge, kSmall, wallRatio, kGoal,
                wallRatio <= kGoal ? "goal met" : "goal NOT met");
    std::printf("Worst gap between window events over all %d updates: %.1f ms (goal < %.0f ms): %s\n",
                2 * kRepetitions, longestGap, kGapGoalMs, longestGap < kGapGoalMs ? "goal met" : "goal NOT met");
    return 0;
}
