#pragma once
// The HTTP test peer's records and its routes table (tests/peers/httpserver.py).
#include "tests/support/peer.h"
#include "tests/support/qtprint.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct RecordedRequest {
    QString line;        // "POST /add HTTP/1.0"
    QStringList headers; // "Name: value"
    QByteArray body;
    int conn = 0;        // the peer's number of the connection it came on
    QString method() const { return line.section(QLatin1Char(' '), 0, 0); }
    QString target() const { return line.section(QLatin1Char(' '), 1, 1); }
    std::optional<QString> header(const QString &name) const;
};

// Every request the peer has recorded, in order, once it has recorded at
// least `count` (or when `timeoutMs` is up, whatever it has then). The peer
// records a request when it reads it, which may come after the client's call
// has returned: a test reading the record always says how many it expects.
QList<RecordedRequest> recordedRequests(TestPeer &peer, qsizetype count, int timeoutMs = kHangMs);

// One route of the peer's table (see the script for the fields).
QJsonObject route(const QString &path, const QString &body = QString(),
                  const QString &status = QStringLiteral("HTTP/1.0 200 OK"));

// Writes the routes table the peer reads for each request.
void writeRoutes(const QString &file, const QJsonArray &routes);
