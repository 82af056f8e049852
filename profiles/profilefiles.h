#pragma once
// The files of site profiles, batch lists and import files, all below the
// base folder:
//
//   sites/vrxprofiles.vrx  profile store: one section per profile, the site
//                          record's keys and LASTRUN once a run used it
//   sites/vrxurlsrev.vrx   profile index: one section per full site address,
//                          key "profile" naming the profile saved last with it
//   sites/vrxplist.vrx     profile name list, one name per line
//   sites/vrxurls.vrx      site address list (frame/addresslist.h)
//   sites/vrxbatch.vrx     batch name list, one name per line
//   sites/<name>.vrb       a batch list: one full site address per line
//   batch/<file>           import files, section "Vexlor Profile"
//
// Every write goes through the whole-or-nothing writes (TBigIniFile's
// UpdateFile, writeLines).
#include "frame/siterecord.h"

#include <QString>
#include <QStringList>

class TBigIniFile;

QString profileStorePath(const QString &baseDir);
QString profileIndexPath(const QString &baseDir);
QString profileNameListPath(const QString &baseDir);
QString batchNameListPath(const QString &baseDir);
// The batch list of a name as typed: "sites/" + name + ".vrb", the name made
// one file name directly in the sites folder.
QString batchListPath(const QString &baseDir, const QString &name);
// The folder of the import files.
QString batchFolderPath(const QString &baseDir);

// Creates the sites folder when it is missing; raises EInOutError when that fails.
void ensureSitesFolder(const QString &baseDir);

// The list file's lines, or an empty list when the file does not exist.
QStringList readListIfExists(const QString &path);


// The last-run text of a profile never used by a run.
QString unknownLastRunText();
// The last-run text stamped for a date text.
QString lastRunText(const QString &dateText);

// The values a profile loader gives keys that are absent.
SiteRecord profileDefaults(const QString &placeholderEmail);

struct StoredProfile {
    QString lastRun;   // LASTRUN, or unknownLastRunText() when absent
    SiteRecord record; // absent keys take profileDefaults()
};

// Reads one profile from the store (an absent section gives every default).
StoredProfile readProfile(const TBigIniFile &store, const QString &name, const QString &placeholderEmail);

// The profile the index names for a full address (found regardless of letter
// case); empty when the index or the section does not exist.
QString profileOfAddress(const QString &baseDir, const QString &address);

// Writes LASTRUN = lastRunText(dateText) into the profile's section (the key
// appended once, then replaced in place) and writes the store back.
void stampLastRun(const QString &baseDir, const QString &profile, const QString &dateText);

// The section of an import file.
QString importSection();

struct ImportFile {
    QString profile;   // PROFILE, empty when absent
    SiteRecord record; // the site record, absent keys taking profileDefaults()
};

// Reads an import file. A file that does not exist, or is no regular file
// (a folder, a pipe, a device put there since the list was read), reads as
// a file without keys; one that exists but cannot be read raises EInOutError.
ImportFile readImportFile(const QString &path, const QString &placeholderEmail);
