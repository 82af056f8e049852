#pragma once
// A stand-in for the desktop's `xdg-open`, first on PATH while it lives.
// Records: writes each argument it is started with on a line of its own.
// CannotStart: its interpreter does not exist, so it cannot be started.
// None: PATH holds no opener at all.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class StandInOpener {
public:
    enum Kind { Records, CannotStart, None };
    explicit StandInOpener(Kind kind);
    ~StandInOpener();
    StandInOpener(const StandInOpener &) = delete;
    StandInOpener &operator=(const StandInOpener &) = delete;
    // Every argument the opener was started with, in order.
    QStringList addresses() const;

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};
