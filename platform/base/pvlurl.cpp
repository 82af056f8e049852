/*
 * Hands the stored address to the desktop opener found on PATH, started detached, raising only
 * when starting it fails.
 */
#include "platform/base/pvlurl.h"
#include "platform/base/exceptions.h"

#include <QProcess>
#include <QStandardPaths>

TpvlUrl::TpvlUrl(QObject *parent) : QObject(parent) {}

QString TpvlUrl::opener() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

QString TpvlUrl::launchFailedMessage() { return QStringLiteral("Couldn't launch default browser"); }

void TpvlUrl::Open()
{
    const QString program = opener();
    // No opener found: silently does nothing.
    if (program.isEmpty())
        return;
    if (!QProcess::startDetached(program, {m_url}))
        throw Exception(launchFailedMessage());
}
