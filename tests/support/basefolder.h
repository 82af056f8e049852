#pragma once
// A base folder for tests: a temporary working folder with data, sites,
// reports and batch folders, made the current folder, and an empty settings
// store of its own. The previous current folder and settings location come
// back when it goes.
#include "tests/support/qtprint.h"
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestBase {
public:
    // With standard data: a small category list, an engine index and the
    // current data version.
    explicit TestBase(bool withStandardData = true);
    ~TestBase();

    QString path(const QString &relative) const; // below the base folder
    void write(const QString &relative, const QByteArray &content) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;
    void remove(const QString &relative) const;
    // The settings store file.
    QString settingsFile() const;
    // Writes a value of the settings subkey "init" (or another subkey).
    void setSetting(const QString &name, const QString &value, const QString &subkey = QStringLiteral("init")) const;
    QString setting(const QString &name, const QString &subkey = QStringLiteral("init")) const;
    bool hasSetting(const QString &name, const QString &subkey = QStringLiteral("init")) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    QString m_oldCwd;
    QByteArray m_oldConfig;
};
