/*
 * Sets up and tears down the per-test base folder and reaches the settings store through
 * TRegIniFile. The constructor saves the current folder and XDG_CONFIG_HOME, points the config
 * location at a private temporary folder, makes the four subfolders, optionally seeds the standard
 * data files, and only then enters the base folder; the destructor puts both back. Each file
 * helper resolves its argument through path(), and each setting helper opens the store under the
 * same fixed key, so it sees what earlier calls wrote.
 */
#include "tests/support/basefolder.h"
#include "platform/base/regini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestBase::TestBase(bool withStandardData)
{
    m_oldCwd = QDir::currentPath();
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Redirected before anything reads settings, so the store lives in m_config, which the
    // QTemporaryDir removes with the object.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QDir base(m_dir.path());
    for (const char *sub : {"data", "sites", "reports", "batch"})
        base.mkpath(QString::fromLatin1(sub));
    if (withStandardData) {
        write("data/categories.vrx", "Personal\r\nBusiness => General\r\nArts & Entertainment => Books\r\n");
        write("data/sites.vrx", "Yahoo\r\nalta vista\r\nExcite\r\n");
        write("data/vrversion.vrx", "[VERSION]\r\nversion=2.0\r\n\r\n");
    }
    // Entered last: the writes above resolve through m_dir's absolute path, so they do not depend
    // on the current folder.
    QDir::setCurrent(m_dir.path());
}

TestBase::~TestBase()
{
    QDir::setCurrent(m_oldCwd);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

QString TestBase::path(const QString &relative) const { return m_dir.filePath(relative); }

void TestBase::write(const QString &relative, const QByteArray &content) const
{
    QFile f(path(relative));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

QByteArray TestBase::read(const QString &relative) const
{
    QFile f(path(relative));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

bool TestBase::exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

void TestBase::remove(const QString &relative) const { QFile::remove(path(relative)); }

QString TestBase::settingsFile() const
{
    return TRegIniFile::fileForKey(QStringLiteral("Software\\Zentrova\\Vexlor"));
}

void TestBase::setSetting(const QString &name, const QString &value, const QString &subkey) const
{
    TRegIniFile reg(QStringLiteral("Software\\Zentrova\\Vexlor"));
    reg.WriteString(subkey, name, value);
}

QString TestBase::setting(const QString &name, const QString &subkey) const
{
    const TRegIniFile reg(QStringLiteral("Software\\Zentrova\\Vexlor"));
    return reg.ReadString(subkey, name, QString());
}

bool TestBase::hasSetting(const QString &name, const QString &subkey) const
{
    const TRegIniFile reg(QStringLiteral("Software\\Zentrova\\Vexlor"));
    return reg.ValueExists(subkey, name);
}
