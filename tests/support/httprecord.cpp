/*
 * Reads the HTTP peer's recorded requests out of its output and writes its routes table. Each
 * "REQUEST " line holds one JSON object. recordedSoFar turns each complete line into a
 * RecordedRequest, and recordedRequests polls it while events run until the wanted count appears
 * or the time is up. writeRoutes replaces the table file in one step through QSaveFile.
 */
#include "tests/support/httprecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QTest>

std::optional<QString> RecordedRequest::header(const QString &name) const
{
    for (const QString &h : headers) {
        const qsizetype colon = h.indexOf(QLatin1Char(':'));
        // colon > 0 skips lines without a colon or with an empty name; the first header whose name
        // matches in any letter case wins.
        if (colon > 0 && h.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return h.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

namespace {

QList<RecordedRequest> recordedSoFar(TestPeer &peer)
{
    QList<RecordedRequest> out;
    QStringList lines = peer.output().split(QLatin1Char('\n'));
    // split always yields an element after the final newline: empty when the output ends with one,
    // otherwise a line still being written.
    lines.removeLast(); // not ended yet: the peer is still writing it
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("REQUEST ")))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
        RecordedRequest r;
        r.line = o.value(QLatin1String("line")).toString();
        for (const QJsonValue &v : o.value(QLatin1String("headers")).toArray())
            r.headers << v.toString();
        // toLatin1 keeps each character as one byte; a readable body_file then replaces this body.
        r.body = o.value(QLatin1String("body")).toString().toLatin1();
        if (const QString file = o.value(QLatin1String("body_file")).toString(); !file.isEmpty()) {
            QFile f(file); // a long body, kept by the peer in a file
            if (f.open(QIODevice::ReadOnly))
                r.body = f.readAll();
        }
        r.conn = o.value(QLatin1String("conn")).toInt();
        out << r;
    }
    return out;
}

} // namespace

QList<RecordedRequest> recordedRequests(TestPeer &peer, qsizetype count, int timeoutMs)
{
    QList<RecordedRequest> out;
    (void)QTest::qWaitFor([&] {
        out = recordedSoFar(peer);
        return out.size() >= count;
    }, timeoutMs);
    return out;
}

QJsonObject route(const QString &path, const QString &body, const QString &status)
{
    return QJsonObject{{QStringLiteral("path"), path},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("status"), status}};
}

void writeRoutes(const QString &file, const QJsonArray &routes)
{
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("routes"), routes}}).toJson());
        f.commit();
    }
}
