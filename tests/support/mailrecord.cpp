#include "tests/support/mailrecord.h"

#include <QJsonDocument>

QList<QJsonObject> receivedMessages(TestPeer &peer)
{
    QList<QJsonObject> out;
    for (const QString &line : peer.output().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MESSAGE ")))
            out << QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
    return out;
}
