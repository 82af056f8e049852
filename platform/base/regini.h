#pragma once
// The current user's settings store. A key such as "Software\Zentrova\Vexlor"
// is one file below the user's XDG config folder (here "Zentrova/Vexlor.ini");
// its subkeys are the file's sections and its string values the sections'
// entries. Value names match regardless of letter case. Every write is stored
// at once, atomically.
#include "platform/base/bigini.h"
#include <QString>
#include <memory>

class TRegIniFile {
public:
    // Opens the key, creating it when it is missing. Raises EInOutError when
    // it cannot be created or read.
    explicit TRegIniFile(const QString &keyPath);
    ~TRegIniFile();

    bool ValueExists(const QString &subkey, const QString &name) const;
    QString ReadString(const QString &subkey, const QString &name, const QString &defaultValue) const;
    // Creates the subkey when missing; raises EInOutError when the value
    // cannot be stored.
    void WriteString(const QString &subkey, const QString &name, const QString &value);

    const QString &fileName() const { return m_fileName; }
    // The file that holds a key.
    static QString fileForKey(const QString &keyPath);

private:
    QString m_fileName;
    std::unique_ptr<TBigIniFile> m_ini;
};
