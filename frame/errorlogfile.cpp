/*
 * Builds the error log's path, header, rule and entry lines, and writes them. Clearing rewrites
 * the file with the header alone, while entries are appended only to a file that already exists.
 * The path is recomputed from the current folder on each call, so changing the current folder
 * moves the log. The line builders are kept apart from the writers, so an entry's text can be
 * produced without touching the file.
 */
#include "frame/errorlogfile.h"
#include "platform/base/textfile.h"

#include <QDir>
#include <QFileInfo>

QString errorLogPath() { return QDir::current().filePath(QStringLiteral("error.log")); }

bool errorLogExists() { return QFileInfo::exists(errorLogPath()); }

QString errorLogHeader() { return QStringLiteral("Vexlor Error Log..."); }

// Two characters repeated 29 times make a 58-character line.
QString errorLogRule() { return QStringLiteral("=-").repeated(29); }

void clearErrorLog() { writeLines(errorLogPath(), {errorLogHeader()}); }

QStringList readErrorLog() { return readLines(errorLogPath()); }

QStringList skipEntryLines(const QString &engine)
{
    // For example, engine "Example" gives the rule line, then "User Skipped Engine: Example".
    return {errorLogRule(), QStringLiteral("User Skipped Engine: ") + engine};
}

QStringList failureEntryLines(const QString &errorText, const QString &engine,
                              const QString &homePage, const QString &method, const QString &action)
{
    // The labels are padded to one width so their colons line up; the error text and the engine
    // name share the first line after the rule.
    return {errorLogRule(),
            QStringLiteral("Error   : ") + errorText + QStringLiteral(" Site Name: ") + engine,
            QStringLiteral("URL     : ") + homePage,
            QStringLiteral("Method  : ") + method,
            QStringLiteral("Action  : ") + action};
}

namespace {

// Appends the lines to an existing log in one write; a failed write is taken
// back, so the log never ends in half an entry.
void appendEntry(const QStringList &lines)
{
    const QString path = errorLogPath();
    // Without the file the entry is dropped; nothing here creates the log, only clearErrorLog
    // does. The lines are joined with CRLF and encoded before the single write.
    if (QFileInfo::exists(path))
        appendFileWhole(path, encodeText(joinLinesCrLf(lines)));
}

} // namespace

void appendSkipEntry(const QString &engine) { appendEntry(skipEntryLines(engine)); }

void appendFailureEntry(const QString &errorText, const QString &engine, const QString &homePage,
                        const QString &method, const QString &action)
{
    appendEntry(failureEntryLines(errorText, engine, homePage, method, action));
}
