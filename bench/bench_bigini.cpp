// Reading and writing one 40-key record of a profile store through
// TBigIniFile (open the file, read or write the 40 keys, UpdateFile), in
// stores of 500 and 5,000 records, against one plain pass over the same file
// (read its bytes, write them back whole with writeFileAtomic, as every store
// write does). Also fills stores of 500 and 5,000 records key by key in one
// open, to show that a single write costs the same in a large store.
// Prints the median of interleaved repetitions (processor time) and ratios;
// the goal is a few whole-file passes (5 or less) and no growth with the
// store's size beyond the file's size.
#include "measure.h"
#include "platform/base/bigini.h"
#include "platform/base/textfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kKeys = 40;
constexpr int kRepetitions = 9;

QString keyName(int k) { return QStringLiteral("KEY%1").arg(k + 1); }

QString sectionName(int r) { return QStringLiteral("Profile %1").arg(r); }

QByteArray makeStore(int records)
{
    QString text;
    for (int r = 0; r < records; ++r) {
        text += QLatin1Char('[') + sectionName(r) + QStringLiteral("]\r\n");
        for (int k = 0; k < kKeys; ++k)
            text += keyName(k) + QStringLiteral("=value %1 of record %2 of the store\r\n").arg(k).arg(r);
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

struct Store {
    int records;
    QString path;
    std::vector<double> plain, read, write;
    int round = 0;
};

void plainPass(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    benchmark::DoNotOptimize(bytes.constData());
    writeFileAtomic(path, bytes);
}

void readRecord(const QString &path, int records)
{
    const TBigIniFile ini(path);
    const QString section = sectionName(records / 2);
    for (int k = 0; k < kKeys; ++k) {
        const QString v = ini.ReadString(section, keyName(k), QString());
        benchmark::DoNotOptimize(v.constData());
    }
}

void writeRecord(const QString &path, int records, int round)
{
    TBigIniFile ini(path);
    const QString section = sectionName(records / 2);
    for (int k = 0; k < kKeys; ++k)
        ini.WriteString(section, keyName(k), QStringLiteral("new value %1 of round %2").arg(k).arg(round));
    ini.UpdateFile();
}

// The names and values for filling a store, made before the clock runs.
struct Fill {
    int records;
    QString path;
    QByteArray bytes; // the same store written in one piece
    QStringList sections, keys, values;
    std::vector<double> plain, fill;
};

Fill makeFill(const QTemporaryDir &dir, int records)
{
    Fill f{records, dir.filePath(QStringLiteral("fill%1.vrx").arg(records)), makeStore(records), {}, {}, {}, {}, {}};
    for (int r = 0; r < records; ++r)
        f.sections << sectionName(r);
    for (int k = 0; k < kKeys; ++k)
        f.keys << keyName(k);
    for (int r = 0; r < records; ++r)
        for (int k = 0; k < kKeys; ++k)
            f.values << QStringLiteral("value %1 of record %2 of the store").arg(k).arg(r);
    return f;
}

// Times the single writes; the file is written afterwards, off the clock.
double fillStore(const Fill &f)
{
    TBigIniFile ini(f.path);
    const double ms = timeMs([&] {
        qsizetype v = 0;
        for (const QString &section : f.sections)
            for (const QString &key : f.keys)
                ini.WriteString(section, key, f.values[v++]);
    });
    ini.UpdateFile();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<Store> stores;
    for (int records : {500, 5000}) {
        Store s{records, dir.filePath(QStringLiteral("store%1.vrx").arg(records)), {}, {}, {}};
        writeFileAtomic(s.path, makeStore(records));
        stores.push_back(s);
    }
    // Warm-up, then interleaved repetitions: the plain pass and the store
    // operations, in both sizes.
    for (Store &s : stores) {
        plainPass(s.path);
        readRecord(s.path, s.records);
    }
    for (int rep = 0; rep < kRepetitions; ++rep) {
        for (Store &s : stores) {
            s.plain.push_back(timeMs([&] { plainPass(s.path); }));
            s.read.push_back(timeMs([&] { readRecord(s.path, s.records); }));
            s.write.push_back(timeMs([&] { writeRecord(s.path, s.records, ++s.round); }));
        }
    }
    // Then the filling, apart, as it leaves much memory to the allocator.
    std::vector<Fill> fills;
    for (int records : {500, 5000})
        fills.push_back(makeFill(dir, records));
    for (int rep = 0; rep < kRepetitions; ++rep) {
        for (Fill &f : fills) {
            QFile::remove(f.path);
            f.fill.push_back(fillStore(f));
            f.plain.push_back(timeMs([&] { writeFileAtomic(f.path, f.bytes); }));
        }
    }

    std::printf("TBigIniFile: one %d-key record against one plain read and write of the file "
                "(processor time, median of %d interleaved repetitions)\n", kKeys, kRepetitions);
    std::printf("%8s %10s %10s %10s %10s %10s %10s\n", "records", "bytes", "plain ms", "read ms", "write ms",
                "read x", "write x");
    std::vector<double> worst, perByte;
    for (const Store &s : stores) {
        const double plain = median(s.plain);
        const double r = median(s.read) / plain;
        const double w = median(s.write) / plain;
        const double bytes = double(QFileInfo(s.path).size());
        worst.push_back(std::max(r, w));
        perByte.push_back(std::max(median(s.read), median(s.write)) / bytes);
        std::printf("%8d %10.0f %10.2f %10.2f %10.2f %10.2f %10.2f\n", s.records, bytes, plain, median(s.read),
                    median(s.write), r, w);
    }
    // Time for each byte of the file, larger store against smaller.
    const double growth = perByte[1] / perByte[0];
    // Filling a store key by key: each write costs the same whatever the store's size.
    std::vector<double> perKey;
    for (const Fill &f : fills) {
        const double ms = median(f.fill);
        perKey.push_back(ms * 1000.0 / (f.records * kKeys));
        std::printf("Filling %d records with %d single writes in one open: %.2f ms, %.3f us a key "
                    "(%.2f x one write of the whole file)\n",
                    f.records, f.records * kKeys, ms, perKey.back(), ms / median(f.plain));
    }
    const double fillGrowth = perKey[1] / perKey[0];

    const bool few = worst[0] <= 5.0 && worst[1] <= 5.0;
    const bool flat = growth <= 1.5;
    const bool linear = fillGrowth <= 1.5;
    std::printf("Goal: one record costs at most 5 whole-file passes: %s (worst %.2f)\n", few ? "met" : "NOT met",
                std::max(worst[0], worst[1]));
    std::printf("Goal: no growth from 500 to 5,000 records beyond the file size (time per byte grows at most "
                "1.5 x): %s (%.2f)\n", flat ? "met" : "NOT met", growth);
    std::printf("Goal: single writes in linear time (time per key grows at most 1.5 x from 500 to 5,000 "
                "records): %s (%.2f)\n", linear ? "met" : "NOT met", fillGrowth);
    return 0;
}
