#include "submit/overrides.h"

#include "frame/implsettings.h"
#include "submit/enginerequest.h"

#include <QStringList>

const std::array<QString, kOverrideCount> &overrideEngineNames()
{
    static const std::array<QString, kOverrideCount> names = {
        QStringLiteral("Infoseek"),       QStringLiteral("Meta Data"),
        QStringLiteral("Lycos UK"),       QStringLiteral("Lycos Germany"),
        QStringLiteral("Lycos Sweden"),   QStringLiteral("Lycos"),
        QStringLiteral("Intersearch"),    QStringLiteral("Infospace"),
        QStringLiteral("HotBot"),         QStringLiteral("Fireball"),
        QStringLiteral("Eule"),           QStringLiteral("Scrub The Web"),
        QStringLiteral("Northern Light"), QStringLiteral("Austronaut"),
        QStringLiteral("Ariana"),         QStringLiteral("Anzwers"),
        QStringLiteral("Euro Seek Links"), QStringLiteral("Alta Vista"),
    };
    return names;
}

namespace {

// key1 to key4, each encoded, joined by "+" (empty ones included).
QString overrideKeywords(const SiteFields &site)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts.append(formEncode(site.keys[i]));
    return parts.join(QLatin1Char('+'));
}

} // namespace

QString applyRequestOverrides(const QString &engineName, const QString &action,
                              const SiteFields &site, const QString &descline,
                              const QString &categoryValue,
                              const ImplementerSettings &settings)
{
    const auto &names = overrideEngineNames();
    int row = -1;
    for (int i = 0; i < kOverrideCount; ++i) {
        if (names[i] == engineName) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return action;

    // Site record values are encoded; constants and the category value (the
    // engine data file's own text) are inserted as written.
    const QString address = formEncode(site.url);
    const QString email = formEncode(site.email);
    QString path;
    QStringList query;
    switch (row) {
    case 0: // Infoseek
        path = QStringLiteral("/AddURL/addurl");
        query = {QStringLiteral("sv=IS"), QStringLiteral("lk=ip-noframes"),
                 QStringLiteral("nh=10"), QStringLiteral("url=") + address,
                 QStringLiteral("CAT=Add%2FUpdate+URL"), QStringLiteral("pg=URL.html")};
        break;
    case 1: // Meta Data
        path = QStringLiteral("/cgi-bin/RDU/Harvest/admin.cgi");
        query = {QStringLiteral("url=") + address, QStringLiteral("node=Rootnodes"),
                 QStringLiteral("Depth=0"), QStringLiteral("max_url=1")};
        break;
    case 2: // Lycos UK
    case 3: // Lycos Germany
    case 5: // Lycos
        path = QStringLiteral("/cgi-bin/spider_now.pl");
        query = {QStringLiteral("query=") + address, QStringLiteral("email=") + email};
        break;
    case 4: // Lycos Sweden
        path = QStringLiteral("/cgi-bin/urlSave");
        query = {QStringLiteral("url=") + address};
        break;
    case 6: // Intersearch
        path = QStringLiteral("/cgi-bin/add");
        query = {QStringLiteral("u=") + address};
        break;
    case 7: // Infospace
        path = QStringLiteral("/_1_") + settings.infospaceAccount + QStringLiteral("__info/homepage");
        query = {QStringLiteral("type=biz"),
                 QStringLiteral("title=") + formEncode(site.title),
                 QStringLiteral("url=") + address,
                 QStringLiteral("keywords=") + overrideKeywords(site),
                 QStringLiteral("org=") + formEncode(site.company),
                 QStringLiteral("city=") + formEncode(site.city),
                 QStringLiteral("state=") + formEncode(site.state),
                 QStringLiteral("country=") + formEncode(site.country),
                 QStringLiteral("name=") + formEncode(site.name),
                 QStringLiteral("email=") + email,
                 QStringLiteral("phone=") + formEncode(site.phone),
                 QStringLiteral("fax=") + formEncode(site.fax),
                 QStringLiteral("descrip=") + formEncode(descline),
                 QStringLiteral("arbooos=1")};
        break;
    case 8: // HotBot
        path = QStringLiteral("/addurl2.html");
        query = {QStringLiteral("newurl=") + address, QStringLiteral("email=") + email};
        break;
    case 9: // Fireball
        path = QStringLiteral("/register-fireball.fcg");
        query = {QStringLiteral("url=") + address, QStringLiteral("action=register")};
        break;
    case 10: // Eule
        path = QStringLiteral("/cgi-bin/addurl.exe");
        query = {QStringLiteral("URL=") + address};
        break;
    case 11: // Scrub The Web
        path = QStringLiteral("/cgi-bin/addurl.cgi");
        query = {QStringLiteral("action=Add+Listing"),
                 QStringLiteral("Title=") + formEncode(site.title),
                 QStringLiteral("Email=") + email,
                 QStringLiteral("URL=") + address,
                 QStringLiteral("cat=") + categoryValue,
                 QStringLiteral("Description=") + formEncode(descline),
                 QStringLiteral("Keywords=") + overrideKeywords(site)};
        break;
    case 12: // Northern Light
        path = QStringLiteral("/cgi-bin/urlsubmit.pl");
        query = {QStringLiteral("page=") + address,
                 QStringLiteral("contact=") + formEncode(site.name),
                 QStringLiteral("email=") + email,
                 QStringLiteral("sb.x=37"), QStringLiteral("sb.y=9")};
        break;
    case 13: // Austronaut
        path = QStringLiteral("/cgi-bin/url.pl");
        query = {QStringLiteral("url=") + address};
        break;
    case 14: // Ariana
        path = QStringLiteral("/abin/addurl.pl");
        query = {QStringLiteral("url=") + address};
        break;
    case 15: // Anzwers
        path = QStringLiteral("/") + settings.anzwersSegment + QStringLiteral("/addurl.html");
        query = {QStringLiteral("newurl=") + address, QStringLiteral("email=") + email,
                 QStringLiteral("Send=Send")};
        break;
    case 16: // Euro Seek Links: the engine takes the state under "country"
        path = QStringLiteral("/page");
        query = {QStringLiteral("page=addurl2"), QStringLiteral("ifl=uk"),
                 QStringLiteral("urlen=") + address,
                 QStringLiteral("name=") + formEncode(site.name),
                 QStringLiteral("email=") + email,
                 QStringLiteral("sitename=") + formEncode(site.title),
                 QStringLiteral("desc=") + formEncode(descline),
                 QStringLiteral("cat=") + categoryValue,
                 QStringLiteral("country=") + formEncode(site.state)};
        break;
    case 17: // Alta Vista
        path = QStringLiteral("/cgi-bin/newurl");
        query = {QStringLiteral("ad=1"), QStringLiteral("q=") + address};
        break;
    }
    return QStringLiteral("http://") + settings.overrideHosts[row] + path + QLatin1Char('?')
        + query.join(QLatin1Char('&'));
}
