#pragma once
// The FTP test peer (tests/peers/ftpserver.py) serving a temporary folder.
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class FtpPeer {
public:
    static QString user() { return QStringLiteral("vexlor"); }
    static QString password() { return QStringLiteral("abcdef1234"); }

    // Starts the peer with the script's options ("--cut", "--silent", ...).
    // A non-null `listing` is what NLST answers, byte for byte.
    explicit FtpPeer(const QStringList &options = {}, const QByteArray &listing = QByteArray());

    int port() const { return m_peer->port(); }
    // "127.0.0.1:<port>"
    QString host() const;
    // Writes a file below the served folder (folders are made as needed).
    void put(const QString &name, const QByteArray &content) const;
    // Writes a file directly in the served folder under a name given as bytes.
    void putRaw(const QByteArray &name, const QByteArray &content) const;
    // The command lines the peer received so far, in order ("PASS ****").
    QStringList commands();
    // How many bytes an "unasked" flood has handed to its socket so far.
    qint64 flooded();

private:
    QTemporaryDir m_root;
    QTemporaryDir m_aux;
    std::unique_ptr<TestPeer> m_peer;
};
