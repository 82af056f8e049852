#include "tests/support/httprecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

std::optional<QString> RecordedRequest::header(const QString &name) const
{
    for (const QString &h : headers) {
        const qsizetype colon = h.indexOf(QLatin1Char(':'));
        if (colon > 0 && h.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return h.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QList<RecordedRequest> recordedRequests(TestPeer &peer)
{
    QList<RecordedRequest> out;
    for (const QString &line : peer.output().split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("REQUEST ")))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
        RecordedRequest r;
        r.line = o.value(QLatin1String("line")).toString();
        for (const QJsonValue &v : o.value(QLatin1String("headers")).toArray())
            r.headers << v.toString();
        r.body = o.value(QLatin1String("body")).toString().toLatin1();
        r.conn = o.value(QLatin1String("conn")).toInt();
        out << r;
    }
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
