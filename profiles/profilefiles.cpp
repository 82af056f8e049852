/*
 * Gives the fixed files of profiles, batch lists and import files under a base folder, and reads
 * and stamps profile data through TBigIniFile. Every path is baseDir joined straight to a relative
 * name, so baseDir must already end with a separator. Stored profiles and import files both read
 * their record through readSiteRecord over profileDefaults, so a key missing from either file
 * shows the same default.
 */
#include "profiles/profilefiles.h"
#include "platform/base/bigini.h"
#include "platform/base/escape.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"

#include <QDir>
#include <QFileInfo>

// No separator is added: with baseDir "/data/" this gives "/data/sites/vrxprofiles.vrx", but
// "/data" would give "/datasites/vrxprofiles.vrx".
QString profileStorePath(const QString &baseDir) { return baseDir + QStringLiteral("sites/vrxprofiles.vrx"); }
QString profileIndexPath(const QString &baseDir) { return baseDir + QStringLiteral("sites/vrxurlsrev.vrx"); }
QString profileNameListPath(const QString &baseDir) { return baseDir + QStringLiteral("sites/vrxplist.vrx"); }
QString batchNameListPath(const QString &baseDir) { return baseDir + QStringLiteral("sites/vrxbatch.vrx"); }

QString batchListPath(const QString &baseDir, const QString &name)
{
    return baseDir + QStringLiteral("sites/") + safeFileName(name) + QStringLiteral(".vrb");
}

QString batchFolderPath(const QString &baseDir) { return baseDir + QStringLiteral("batch"); }

void ensureSitesFolder(const QString &baseDir)
{
    const QString sites = baseDir + QStringLiteral("sites");
    // The isDir test skips mkpath when the folder is already there; a plain file named "sites"
    // fails both tests and raises.
    if (!QFileInfo(sites).isDir() && !QDir().mkpath(sites))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\".").arg(sites));
}

QStringList readListIfExists(const QString &path)
{
    return QFileInfo::exists(path) ? readLines(path) : QStringList();
}

QString unknownLastRunText() { return QStringLiteral("Last Submission: Unknown"); }

QString lastRunText(const QString &dateText) { return QStringLiteral("Last Submission: ") + dateText; }

SiteRecord profileDefaults(const QString &placeholderEmail)
{
    SiteRecord d;
    // One shared text fills every free-text field; State, Zip, Phone and Fax get fixed placeholder
    // forms instead.
    const QString none = QStringLiteral("None Entered");
    d[SiteField::Title] = none;
    d[SiteField::Desc] = none;
    d[SiteField::Category] = QStringLiteral("Miscellaneous");
    d[SiteField::Company] = none;
    d[SiteField::City] = none;
    d[SiteField::Country] = none;
    d[SiteField::Email] = placeholderEmail;
    d[SiteField::Address] = none;
    d[SiteField::State] = QStringLiteral("NA");
    d[SiteField::Zip] = QStringLiteral("00000");
    d[SiteField::Phone] = QStringLiteral("000-000-0000");
    d[SiteField::Fax] = QStringLiteral("000-000-0000");
    return d;
}

StoredProfile readProfile(const TBigIniFile &store, const QString &name, const QString &placeholderEmail)
{
    StoredProfile p;
    p.lastRun = store.ReadString(name, QStringLiteral("LASTRUN"), unknownLastRunText());
    p.record = readSiteRecord(store, name, profileDefaults(placeholderEmail));
    return p;
}

QString profileOfAddress(const QString &baseDir, const QString &address)
{
    const QString index = profileIndexPath(baseDir);
    if (!QFileInfo::exists(index))
        return QString();
    // The index is opened only when it exists, so an absent index gives an empty name without a
    // TBigIniFile being made.
    return TBigIniFile(index).ReadString(address, QStringLiteral("profile"), QString());
}

void stampLastRun(const QString &baseDir, const QString &profile, const QString &dateText)
{
    TBigIniFile store(profileStorePath(baseDir));
    // The stored value is the whole caption, "Last Submission: " plus the date text, which
    // readProfile hands back as it is.
    store.WriteString(profile, QStringLiteral("LASTRUN"), lastRunText(dateText));
    store.UpdateFile();
}

QString importSection() { return QStringLiteral("Vexlor Profile"); }

ImportFile readImportFile(const QString &path, const QString &placeholderEmail)
{
    // Only a regular file is opened: a pipe or a device would hold the import.
    const QFileInfo info(path);
    const bool readable = info.exists() && info.isFile();
    // For a path that is no regular file the reader gets no path at all, so the reads below fall
    // back to an empty PROFILE and profileDefaults.
    const TBigIniFile ini(readable ? path : QString());
    ImportFile f;
    f.profile = ini.ReadString(importSection(), QStringLiteral("PROFILE"), QString());
    f.record = readSiteRecord(ini, importSection(), profileDefaults(placeholderEmail));
    return f;
}
