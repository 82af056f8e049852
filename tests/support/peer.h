#pragma once
// A network peer for tests: a Python script from tests/peers, started with
// Debian's /usr/bin/python3 on 127.0.0.1. The script prints "PORT <n>" on its
// first line once it listens; the peer is stopped when the object goes.
#include "tests/support/waits.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class TestPeer {
public:
    // Starts tests/peers/<script> with the arguments; fails the test (and
    // leaves port() 0) when it does not report its port within kHangMs: a
    // peer may take seconds to start on a busy machine.
    TestPeer(const QString &script, const QStringList &args = {});
    ~TestPeer();
    TestPeer(const TestPeer &) = delete;
    TestPeer &operator=(const TestPeer &) = delete;

    int port() const { return m_port; }
    // Everything the peer printed after its port line (stdout), for example
    // the requests it recorded. Reads what is pending without blocking long.
    QString output();
    void stop();
    // An object that goes with the peer: a timer or a connection that reads
    // the peer and is its child cannot outlive it.
    QObject *context() { return &m_proc; }

private:
    QProcess m_proc;
    int m_port = 0;
    QString m_out;
};

// Folder with the peer scripts.
QString peersDir();
