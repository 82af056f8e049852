// The result page scan on a 5 MB result page (Infoseek's markup: a result
// marker and a link per result, the site not on the page), against a plain
// memmem pass that counts the marker in the same buffer. Repetitions run
// interleaved; prints the ratio of the medians, findrank / memmem, and
// whether it meets the goal of 3 or less.
#include "resultpage.h"
#include "rank/resultscan.h"

#include <QByteArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kPageSize = 5 * 1024 * 1024;
const char *const kMarker = "%</b>";

const QByteArray &page()
{
    static const QByteArray p = infoseekResultPage(kPageSize);
    return p;
}

void BM_FindRank(benchmark::State &state)
{
    const QByteArray &p = page();
    int result = -1;
    for (auto _ : state) {
        result = findrank(p, kMarker, " ", QStringLiteral("www.mysite.com"));
        benchmark::DoNotOptimize(result);
    }
    if (result != 0)
        state.SkipWithError("the site was found");
    state.SetBytesProcessed(state.iterations() * p.size());
}

void BM_MemmemMarkers(benchmark::State &state)
{
    const QByteArray &p = page();
    const size_t markerLength = std::strlen(kMarker);
    long count = 0;
    for (auto _ : state) {
        count = 0;
        const char *at = p.constData();
        const char *end = at + p.size();
        while (const void *hit = memmem(at, size_t(end - at), kMarker, markerLength)) {
            ++count;
            at = static_cast<const char *>(hit) + markerLength;
        }
        benchmark::DoNotOptimize(count);
    }
    if (count == 0)
        state.SkipWithError("no markers");
    state.SetBytesProcessed(state.iterations() * p.size());
}

BENCHMARK(BM_FindRank)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
BENCHMARK(BM_MemmemMarkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);

// Console output as usual, plus the time of every repetition.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string &name)
    {
        std::vector<double> &t = times[name];
        if (t.empty())
            return 0;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
    std::map<std::string, std::vector<double>> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Several repetitions of each, interleaved, unless asked otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool repsGiven = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0)
            repsGiven = true;
    if (!repsGiven) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    std::printf("Result page: %lld bytes\n", static_cast<long long>(page().size()));
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scan = reporter.median("BM_FindRank");
    const double plain = reporter.median("BM_MemmemMarkers");
    if (scan > 0 && plain > 0) {
        const double ratio = scan / plain;
        std::printf("findrank / memmem marker count, median over repetitions: %.2f (goal <= 3: %s)\n", ratio,
                    ratio <= 3.0 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
