/*
 * Maps a site record to and from one ini section. The key list gives each SiteField its key by
 * position, so the key order must match the enum order. Every field is read and written as plain
 * text except the description, which passes through descriptionToStored and storedToDescription.
 */
#include "frame/siterecord.h"
#include "platform/base/bigini.h"
#include "platform/base/textfile.h"

const QStringList &siteRecordKeys()
{
    // Built once, on the first call: 5 + 18 + 10 = 33 keys, one per SiteField, so keys[i] is the
    // key of SiteField(i).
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
    // For example, the box text "ab\ncd" is stored as "ab cd ".
    for (const QString &line : splitLines(boxText)) {
        out += line;
        out += QLatin1Char(' ');
    }
    return out;
}

QString storedToDescription(const QString &stored)
{
    // A value without a trailing blank is returned unchanged; "ab cd " comes back as "ab cd".
    if (!stored.endsWith(QLatin1Char(' ')))
        return stored;
    const QString text = stored.left(stored.size() - 1);
    // A single blank was stored for one empty line: show that empty line.
    return text.isEmpty() ? QStringLiteral("\n") : text;
}

SiteRecord readSiteRecord(const TBigIniFile &ini, const QString &section, const SiteRecord &defaults)
{
    SiteRecord r;
    const QStringList &keys = siteRecordKeys();
    for (int i = 0; i < kSiteFieldCount; ++i) {
        const auto field = SiteField(i);
        // The default applies only when the key is absent, because a value that is present must
        // still be converted to box text.
        if (field == SiteField::Desc) {
            r[field] = ini.ValueExists(section, keys[i]) ? storedToDescription(ini.ReadString(section, keys[i], QString()))
                                                         : defaults[field];
        } else {
            r[field] = ini.ReadString(section, keys[i], defaults[field]);
        }
    }
    return r;
}

void writeSiteRecord(TBigIniFile &ini, const QString &section, const SiteRecord &record)
{
    const QStringList &keys = siteRecordKeys();
    for (int i = 0; i < kSiteFieldCount; ++i) {
        const auto field = SiteField(i);
        ini.WriteString(section, keys[i],
                        field == SiteField::Desc ? descriptionToStored(record[field]) : record[field]);
    }
}
