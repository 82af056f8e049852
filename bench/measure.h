#pragma once
// Measuring helpers the benchmarks share.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <time.h>
#include <vector>

// Processor time of the calling thread, in ns: other load on the machine and
// waits for the disk or the network do not count.
inline int64_t threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double cpuMs() { return double(threadCpuNs()) / 1e6; }

// Processor time that f takes, in ms.
inline double timeMs(const std::function<void()> &f)
{
    const double start = cpuMs();
    f();
    return cpuMs() - start;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
