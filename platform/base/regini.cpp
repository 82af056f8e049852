/*
 * Maps a backslash-separated key path to an .ini file under the user's configuration folder and
 * forwards reads and writes to a TBigIniFile on it. The constructor creates the folder and an
 * empty file when missing, then opens it; every write is saved to disk at once.
 */
#include "platform/base/regini.h"
#include "platform/base/exceptions.h"
#include "platform/base/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString TRegIniFile::fileForKey(const QString &keyPath)
{
    QString rel = keyPath;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Drops a leading "Software/" (9 characters, any case), so "Software\App\Prefs" maps to
    // <config>/App/Prefs.ini.
    if (rel.startsWith(QLatin1String("Software/"), Qt::CaseInsensitive))
        rel = rel.mid(9);
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return root + QLatin1Char('/') + rel + QStringLiteral(".ini");
}

TRegIniFile::TRegIniFile(const QString &keyPath) : m_fileName(fileForKey(keyPath))
{
    const QFileInfo fi(m_fileName);
    if (!fi.exists()) {
        if (!QDir().mkpath(fi.absolutePath()))
            throw EInOutError(QStringLiteral("Cannot create the settings folder \"%1\".").arg(fi.absolutePath()));
        writeFileAtomic(m_fileName, QByteArray());
    }
    m_ini = std::make_unique<TBigIniFile>(m_fileName, 0);
}

TRegIniFile::~TRegIniFile() = default;

bool TRegIniFile::ValueExists(const QString &subkey, const QString &name) const
{
    return m_ini->ValueExists(subkey, name);
}

QString TRegIniFile::ReadString(const QString &subkey, const QString &name, const QString &defaultValue) const
{
    return m_ini->ReadString(subkey, name, defaultValue);
}

void TRegIniFile::WriteString(const QString &subkey, const QString &name, const QString &value)
{
    m_ini->WriteString(subkey, name, value); // line breaks in the value become blanks
    m_ini->UpdateFile();
}
