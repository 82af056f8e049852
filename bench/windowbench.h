#pragma once
// Set-up of a benchmark that opens the main window: the offscreen platform,
// settings in a folder of their own, and a base folder (the current folder)
// with the data files the window reads when it opens.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

// Writes a file or ends the benchmark.
inline void writeBenchFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

class WindowBenchFolders {
public:
    // Before the QApplication is made.
    WindowBenchFolders()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
        QDir(m_base.path()).mkpath(QStringLiteral("data"));
        QDir(m_base.path()).mkpath(QStringLiteral("sites"));
    }
    QString path(const QString &name) const { return m_base.filePath(name); }
    // The start-up data files, the engine list naming `engines`; the base
    // folder becomes the current one.
    void writeStartupFiles(const QStringList &engines) const
    {
        writeBenchFile(path(QStringLiteral("data/categories.vrx")), "Personal\r\nBusiness => General\r\n");
        writeBenchFile(path(QStringLiteral("data/sites.vrx")), engines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        writeBenchFile(path(QStringLiteral("data/vrversion.vrx")), "[VERSION]\r\nversion=2.0\r\n");
        QDir::setCurrent(m_base.path());
    }

private:
    QTemporaryDir m_config, m_base;
};
