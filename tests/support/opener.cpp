#include "tests/support/opener.h"

#include <QFile>

StandInOpener::StandInOpener(Kind kind) : m_oldPath(qgetenv("PATH"))
{
    if (kind != None) {
        QFile f(m_bin.filePath(QStringLiteral("xdg-open")));
        if (f.open(QIODevice::WriteOnly)) {
            if (kind == Records)
                f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log\"; done\n");
            else
                f.write("#!/nonexistent/interpreter\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    const QByteArray bin = QFile::encodeName(m_bin.path());
    // None leaves the empty folder alone on PATH, so no opener elsewhere on the old PATH can be
    // found.
    qputenv("PATH", kind == None ? bin : bin + ':' + m_oldPath);
}

StandInOpener::~StandInOpener() { qputenv("PATH", m_oldPath); }

QStringList StandInOpener::addresses() const
{
    QFile f(m_bin.filePath(QStringLiteral("xdg-open.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The Records script appends to its own path plus ".log", the file read here; with no log it
    // was never started.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
