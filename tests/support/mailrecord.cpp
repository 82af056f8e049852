/*
 * Parses the SMTP peer's "MESSAGE " output lines as JSON objects and connects to its control port
 * to release held replies.
 */
#include "tests/support/mailrecord.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>

QList<QJsonObject> receivedMessages(TestPeer &peer)
{
    QList<QJsonObject> out;
    for (const QString &line : peer.output().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MESSAGE ")))
            out << QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
    return out;
}

void releaseHeld(TestPeer &peer)
{
    const QString out = peer.output();
    const qsizetype at = out.indexOf(QStringLiteral("CONTROL "));
    if (at < 0) {
        ADD_FAILURE() << "the peer named no control port";
        return;
    }
    // The port is the rest of the line after the first "CONTROL " prefix.
    const int port = out.mid(at + 8).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    // Left on the heap, the socket deletes itself once the connection succeeds or fails, so this
    // call returns before either.
    auto *socket = new QTcpSocket;
    QObject::connect(socket, &QTcpSocket::connected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToHost(QHostAddress::LocalHost, quint16(port));
}
