#include "frame/errorlogfile.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString errorLogPath() { return QDir::current().filePath(QStringLiteral("error.log")); }

bool errorLogExists() { return QFileInfo::exists(errorLogPath()); }

QString errorLogHeader() { return QStringLiteral("Vexlor Error Log..."); }

QString errorLogRule() { return QStringLiteral("=-").repeated(29); }

void clearErrorLog() { writeLines(errorLogPath(), {errorLogHeader()}); }

QStringList readErrorLog() { return readLines(errorLogPath()); }

QStringList skipEntryLines(const QString &engine)
{
    return {errorLogRule(), QStringLiteral("User Skipped Engine: ") + engine};
}

QStringList failureEntryLines(const QString &errorText, const QString &engine,
                              const QString &homePage, const QString &method, const QString &action)
{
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
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // A pipe or a device in its place is never opened: opening a pipe for
    // writing waits for a reader.
    if (!info.isFile())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": it is not a regular file.").arg(path));
    QFile f(path);
    // Unbuffered: a short write shows at once and can be taken back.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const qint64 oldSize = f.size();
    const QByteArray bytes = encodeText(joinLinesCrLf(lines));
    const bool written = f.write(bytes) == bytes.size();
    if (!written) {
        const QString why = f.errorString();
        f.resize(oldSize);
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, why));
    }
}

} // namespace

void appendSkipEntry(const QString &engine) { appendEntry(skipEntryLines(engine)); }

void appendFailureEntry(const QString &errorText, const QString &engine, const QString &homePage,
                        const QString &method, const QString &action)
{
    appendEntry(failureEntryLines(errorText, engine, homePage, method, action));
}
