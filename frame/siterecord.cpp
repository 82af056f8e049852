#include "frame/siterecord.h"
#include "platform/textfile.h"

const QStringList &siteRecordKeys()
{
    static const QStringList keys = [] {
        QStringList k{QStringLiteral("FORWARD"), QStringLiteral("URL"), QStringLiteral("TITLE"),
                      QStringLiteral("desc"), QStringLiteral("CATEGORY")};
        for (int i = 1; i <= 18; ++i)
            k << QStringLiteral("KEY%1").arg(i);
        k << QStringLiteral("NAME") << QStringLiteral("COMPANY") << QStringLiteral("CITY")
          << QStringLiteral("COUNTRY") << QStringLiteral("email") << QStringLiteral("address")
          << QStringLiteral("state") << QStringLiteral("zip") << QStringLiteral("phone")
          << QStringLiteral("fax");
        return k;
    }();
    return keys;
}

QString descriptionToStored(const QString &boxText)
{
    QString out;
    for (const QString &line : splitLines(boxText)) {
        out += line;
        out += QLatin1Char(' ');
    }
    return out;
}

QString storedToDescription(const QString &stored)
{
    if (!stored.endsWith(QLatin1Char(' ')))
        return stored;
    const QString text = stored.left(stored.size() - 1);
    // A single blank was stored for one empty line: show that empty line.
    return text.isEmpty() ? QStringLiteral("\n") : text;
}
