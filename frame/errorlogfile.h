#pragma once
// The error log: the file "error.log" in the process's current folder, in
// which a submission run records the engines the user skipped and those whose
// request failed. Entries are written only while the file exists; the user
// creates (or empties) it with "Clear Error Log".
#include <QString>
#include <QStringList>

// The log's path, resolved against the current folder at each call.
QString errorLogPath();
bool errorLogExists();

// The header line of a freshly cleared log.
QString errorLogHeader();
// The rule line opening every entry: "=-" 29 times.
QString errorLogRule();

// Creates the log, or empties it, with the header line alone. Raises
// EInOutError when it cannot be written (the old file then stays as it was).
void clearErrorLog();

// The log's lines; raises EInOutError when it cannot be read.
QStringList readErrorLog();

// The two entries. Each is appended whole when the log exists and dropped
// without a word when it does not; a write that fails leaves the log as it
// was and raises EInOutError.
void appendSkipEntry(const QString &engine);
void appendFailureEntry(const QString &errorText, const QString &engine, const QString &homePage,
                        const QString &method, const QString &action);

// The lines of each entry, as appended.
QStringList skipEntryLines(const QString &engine);
QStringList failureEntryLines(const QString &errorText, const QString &engine,
                              const QString &homePage, const QString &method, const QString &action);
