/*
 * Starts the FTP peer script through TestPeer with a temporary served root, its login and an
 * optional listing file. put and putRaw place files straight into that folder without going
 * through FTP. commands and flooded parse the peer's prefixed output lines.
 */
#include "tests/support/ftppeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

FtpPeer::FtpPeer(const QStringList &options, const QByteArray &listing)
{
    QStringList args{QStringLiteral("--root"), m_root.path(), QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password()};
    // isNull, not isEmpty: an empty but non-null listing is still written and passed, so NLST
    // answers with nothing.
    if (!listing.isNull()) {
        const QString file = m_aux.filePath(QStringLiteral("listing"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(listing);
        f.close();
        args << QStringLiteral("--listing") << file;
    }
    m_peer = std::make_unique<TestPeer>(QStringLiteral("ftpserver.py"), args + options);
}

QString FtpPeer::host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void FtpPeer::put(const QString &name, const QByteArray &content) const
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

void FtpPeer::putRaw(const QByteArray &name, const QByteArray &content) const
{
    // The name is kept as bytes and the file is written with POSIX calls, so it reaches the file
    // system exactly as given, with no QString encoding in between.
    const QByteArray path = QFile::encodeName(m_root.path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QStringList FtpPeer::commands()
{
    QStringList out;
    for (const QString &line : m_peer->output().split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("COMMAND ")))
            continue;
        // Wrapping the rest of the line (after the 8 characters of "COMMAND ") in brackets lets
        // QJsonDocument parse a bare JSON string as a one-element array.
        const QByteArray json = "[" + line.mid(8).trimmed().toUtf8() + "]";
        out << QJsonDocument::fromJson(json).array().at(0).toString();
    }
    return out;
}

qint64 FtpPeer::flooded()
{
    const QStringList lines = m_peer->output().split(QLatin1Char('\n')).filter(QStringLiteral("FLOODED "));
    // The last FLOODED line holds the latest count; with none yet the result is 0.
    return lines.isEmpty() ? 0 : lines.last().mid(8).trimmed().toLongLong();
}
