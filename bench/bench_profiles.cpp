// Site profiles: saving one profile (the Save Site Profile dialog's OK on an
// unshown dialog whose lists the caller filled, as the import uses it; the
// dialog's preparation is not timed),
// loading one (the Load Site Profile dialog's OK on an unshown dialog, as the
// submission run uses it) in profile stores of 500 and 5,000 profiles, and
// importing 1,000 files (Import and AutoRun's import, each file its own
// profile) into a store of 5,000.
//
// Each is set against reading and writing once, whole, the files it works
// on: a save and an imported file read and write the profile store, the
// profile index, the profile name list and the site address list, so their
// measure is one plain pass over those four files (read the bytes, write
// them back with writeFileAtomic, as every write of them does); a load reads
// the profile store, so its measure is one plain pass over the store.
// Prints the median of interleaved repetitions (processor time) and the
// ratios. Goals: each costs at most 5 plain passes, and the time for each
// byte of the files does not grow from 500 to 5,000 profiles (at most 1.5 x).
#include "measure.h"
#include "frame/addresslist.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/sortedlist.h"
#include "platform/base/textfile.h"
#include "profiles/batchrun.h"
#include "profiles/lprofile.h"
#include "profiles/profiledialog.h"
#include "profiles/profilefiles.h"
#include "profiles/sprofile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRepetitions = 9;
constexpr int kImportRepetitions = 3;
constexpr int kImportFiles = 1000;

QString profileName(int i) { return QStringLiteral("Profile number %1").arg(i); }
QString siteAddress(int i) { return QStringLiteral("http://www.site%1.example/index.html").arg(i); }

SiteRecord recordOf(int i)
{
    SiteRecord r;
    r[SiteField::Forward] = QStringLiteral("http://");
    r[SiteField::Url] = siteAddress(i).mid(7);
    r[SiteField::Title] = QStringLiteral("The site of number %1").arg(i);
    r[SiteField::Desc] = QStringLiteral("A description of site %1 that runs to a length a user might type.").arg(i);
    r[SiteField::Category] = QStringLiteral("Business => General");
    for (int k = 1; k <= 18; ++k)
        r[keyField(k)] = QStringLiteral("keyword %1").arg(k);
    r[SiteField::Name] = QStringLiteral("Ann Example");
    r[SiteField::Email] = QStringLiteral("ann@example.com");
    r[SiteField::Phone] = QStringLiteral("555-0100");
    return r;
}

// The four profile files of `count` profiles, as saving them one by one leaves them.
void makeProfiles(const QString &base, int count)
{
    TBigIniFile store(profileStorePath(base));
    TBigIniFile index(profileIndexPath(base));
    QStringList names, addresses;
    for (int i = 0; i < count; ++i) {
        writeSiteRecord(store, profileName(i), recordOf(i));
        index.WriteString(siteAddress(i), QStringLiteral("profile"), profileName(i));
        names << profileName(i);
        addresses << siteAddress(i);
    }
    store.UpdateFile();
    index.UpdateFile();
    writeLines(profileNameListPath(base), names);
    writeLines(addressListPath(base), addresses);
}

// A base folder with the main window's start-up files and a profile store.
struct Base {
    QTemporaryDir dir;
    QString path;
    int profiles = 0;
    QByteArray store; // the store as made, put back after each repetition
    std::vector<double> storePass, allPass, save, load, import;

    explicit Base(int count) : path(dir.path() + QLatin1Char('/')), profiles(count)
    {
        QDir(dir.path()).mkpath(QStringLiteral("sites"));
        QDir(dir.path()).mkpath(QStringLiteral("batch"));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        writeFileAtomic(path + QStringLiteral("data/categories.vrx"), "Personal\r\nBusiness => General\r\n");
        writeFileAtomic(path + QStringLiteral("data/sites.vrx"), "Yahoo\r\n");
        writeFileAtomic(path + QStringLiteral("data/vrversion.vrx"), "[VERSION]\r\nversion=2.0\r\n");
        makeProfiles(path, count);
        store = readFileBytes(profileStorePath(path));
    }
};

// Saving the page under an existing name through an unshown dialog whose
// lists the caller filled, as the import does; only the save itself (the
// dialog's OK) is timed, not the preparing of the dialog and the page.
double saveOne(TForm1 &form, Base &b, int round)
{
    std::unique_ptr<Tsitesave> dialog(new Tsitesave(&form));
    sitesave = dialog.get();
    setItemsKeepText(dialog->profiles, readLines(profileNameListPath(b.path)), false);
    setEntries(dialog->webtext, readLines(addressListPath(b.path)), false);
    SiteRecord r = recordOf(b.profiles / 2);
    r[SiteField::Title] = QStringLiteral("Saved again in round %1").arg(round);
    form.showSiteRecord(r);
    dialog->profiles->setEditText(profileName(b.profiles / 2));
    return timeMs([&] { dialog->BitBtn1Click(); });
}

// Reads a file's bytes and writes them back whole.
void plainPass(const QString &path)
{
    writeFileAtomic(path, readFileBytes(path));
}

// The same over the four files a save reads and writes.
void plainPassOverAll(const QString &base)
{
    for (const QString &path : {profileStorePath(base), profileIndexPath(base), profileNameListPath(base),
                                addressListPath(base)})
        plainPass(path);
}

qint64 filesBytes(const QString &base)
{
    qint64 n = 0;
    for (const QString &path : {profileStorePath(base), profileIndexPath(base), profileNameListPath(base),
                                addressListPath(base)})
        n += QFileInfo(path).size();
    return n;
}

QByteArray importFileOf(int i)
{
    return QStringLiteral("[Vexlor Profile]\r\nPROFILE=Imported %1\r\nFORWARD=http://\r\nURL=www.imported%1.example/\r\n"
                          "TITLE=Imported site %1\r\nDESC=An imported description of site %1\r\n"
                          "CATEGORY=Personal\r\nKEY1=first\r\nKEY2=second\r\nNAME=Bob\r\nEMAIL=bob@example.com\r\n")
        .arg(i)
        .toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);

    std::vector<std::unique_ptr<Base>> bases;
    for (int count : {500, 5000})
        bases.push_back(std::make_unique<Base>(count));

    // One main window, pointed at each base folder in turn.
    QDir::setCurrent(bases[0]->dir.path());
    TForm1 form;

    for (int rep = 0; rep < kRepetitions; ++rep) {
        for (auto &bp : bases) {
            Base &b = *bp;
            form.basedir = b.path;
            b.storePass.push_back(timeMs([&] { plainPass(profileStorePath(b.path)); }));
            b.allPass.push_back(timeMs([&] { plainPassOverAll(b.path); }));
            b.save.push_back(saveOne(form, b, rep));
            b.load.push_back(timeMs([&] { loadProfileByName(&form, profileName(b.profiles / 3)); }));
        }
    }

    // The import: 1,000 files, each its own profile, into the store of 5,000.
    Base &big = *bases[1];
    form.basedir = big.path;
    for (int i = 0; i < kImportFiles; ++i)
        writeFileAtomic(big.path + QStringLiteral("batch/import%1.vrx").arg(i, 4, 10, QLatin1Char('0')), importFileOf(i));
    std::vector<double> finalPass;
    for (int rep = 0; rep < kImportRepetitions; ++rep) {
        makeProfiles(big.path, big.profiles); // back to 5,000 profiles
        auto *window = new Tautobatch(&form);
        window->files->setDirectory(batchFolderPath(big.path));
        window->files->selectAll();
        big.import.push_back(timeMs([&] { window->savesite(); }));
        delete window;
        finalPass.push_back(timeMs([&] { plainPassOverAll(big.path); }));
    }

    std::printf("Site profiles against plain passes over their files "
                "(processor time, median of %d interleaved repetitions)\n", kRepetitions);
    std::printf("%9s %12s %14s %14s %10s %10s %10s %10s\n", "profiles", "store bytes", "store pass ms",
                "4 files pass ms", "save ms", "load ms", "save x", "load x");
    std::vector<double> saveRatio, loadRatio, savePerByte, loadPerByte;
    for (const auto &bp : bases) {
        const Base &b = *bp;
        savePerByte.push_back(median(b.save) / double(filesBytes(b.path)));
        loadPerByte.push_back(median(b.load) / double(b.store.size()));
        saveRatio.push_back(median(b.save) / median(b.allPass));
        loadRatio.push_back(median(b.load) / median(b.storePass));
        std::printf("%9d %12lld %14.2f %14.2f %10.2f %10.2f %10.2f %10.2f\n", b.profiles,
                    (long long)b.store.size(), median(b.storePass), median(b.allPass), median(b.save),
                    median(b.load), saveRatio.back(), loadRatio.back());
    }
    const double perFile = median(big.import) / kImportFiles;
    const double importRatio = perFile / median(finalPass);
    std::printf("Import of %d files into %d profiles: %.0f ms, %.2f ms a file, %.2f x one plain pass over the "
                "four files as the import leaves them (median of %d)\n",
                kImportFiles, big.profiles, median(big.import), perFile, importRatio, kImportRepetitions);

    const bool saveFew = std::max(saveRatio[0], saveRatio[1]) <= 5.0;
    const bool loadFew = std::max(loadRatio[0], loadRatio[1]) <= 5.0;
    const bool importFew = importRatio <= 5.0;
    const double growth = std::max(savePerByte[1] / savePerByte[0], loadPerByte[1] / loadPerByte[0]);
    std::printf("Goal: a save costs at most 5 plain passes over its files: %s (worst %.2f)\n",
                saveFew ? "met" : "NOT met", std::max(saveRatio[0], saveRatio[1]));
    std::printf("Goal: a load costs at most 5 plain passes over the store: %s (worst %.2f)\n", loadFew ? "met" : "NOT met",
                std::max(loadRatio[0], loadRatio[1]));
    std::printf("Goal: an imported file costs at most 5 plain passes over its files: %s (%.2f)\n", importFew ? "met" : "NOT met",
                importRatio);
    std::printf("Goal: no growth from 500 to 5,000 profiles beyond the files' size (time per byte grows at most "
                "1.5 x): %s (%.2f)\n",
                growth <= 1.5 ? "met" : "NOT met", growth);
    return 0;
}
