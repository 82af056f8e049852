/*
 * Replaces the request address of a fixed set of engines with a built-in one. Each table row names
 * an engine, a path and a query template, and its host comes from the same row index of the
 * settings' overrideHosts. A compile-time check keeps the rows in step with the list of host
 * engines. applyRequestOverrides finds the row by exact name and fills the placeholders from the
 * site values, the description line, the category value and the settings.
 */
#include "submit/overrides.h"

#include "frame/implsettings.h"
#include "submit/enginerequest.h"

#include <QStringList>

// Row order matters: moving a row without moving its host in the settings fails the static_assert
// below.
constexpr std::array<RequestOverride, kOverrideCount> kRequestOverrides = {{
    {"Infoseek", "/AddURL/addurl", "sv=IS&lk=ip-noframes&nh=10&url={url}&CAT=Add%2FUpdate+URL&pg=URL.html"},
    {"Meta Data", "/cgi-bin/RDU/Harvest/admin.cgi", "url={url}&node=Rootnodes&Depth=0&max_url=1"},
    {"Lycos UK", "/cgi-bin/spider_now.pl", "query={url}&email={email}"},
    {"Lycos Germany", "/cgi-bin/spider_now.pl", "query={url}&email={email}"},
    {"Lycos Sweden", "/cgi-bin/urlSave", "url={url}"},
    {"Lycos", "/cgi-bin/spider_now.pl", "query={url}&email={email}"},
    {"Intersearch", "/cgi-bin/add", "u={url}"},
    {"Infospace", "/_1_{infospace}__info/homepage",
     "type=biz&title={title}&url={url}&keywords={keywords}&org={company}&city={city}&state={state}"
     "&country={country}&name={name}&email={email}&phone={phone}&fax={fax}&descrip={descline}&arbooos=1"},
    {"HotBot", "/addurl2.html", "newurl={url}&email={email}"},
    {"Fireball", "/register-fireball.fcg", "url={url}&action=register"},
    {"Eule", "/cgi-bin/addurl.exe", "URL={url}"},
    {"Scrub The Web", "/cgi-bin/addurl.cgi",
     "action=Add+Listing&Title={title}&Email={email}&URL={url}&cat={category}&Description={descline}"
     "&Keywords={keywords}"},
    {"Northern Light", "/cgi-bin/urlsubmit.pl", "page={url}&contact={name}&email={email}&sb.x=37&sb.y=9"},
    {"Austronaut", "/cgi-bin/url.pl", "url={url}"},
    {"Ariana", "/abin/addurl.pl", "url={url}"},
    {"Anzwers", "/{anzwers}/addurl.html", "newurl={url}&email={email}&Send=Send"},
    // The engine takes the state under "country".
    {"Euro Seek Links", "/page",
     "page=addurl2&ifl=uk&urlen={url}&name={name}&email={email}&sitename={title}&desc={descline}"
     "&cat={category}&country={state}"},
    {"Alta Vista", "/cgi-bin/newurl", "ad=1&q={url}"},
}};

namespace {

// Row i's host is the settings' overrideHosts[i].
constexpr bool sameEnginesAsTheHosts()
{
    // Evaluated at compile time: a size mismatch or any name differing at the same index stops the
    // build.
    if (kRequestOverrides.size() != kOverrideHostEngines.size())
        return false;
    for (std::size_t i = 0; i < kRequestOverrides.size(); ++i)
        if (std::string_view(kRequestOverrides[i].engine) != kOverrideHostEngines[i])
            return false;
    return true;
}
static_assert(sameEnginesAsTheHosts(), "the override table and the override hosts list other engines");

} // namespace

const std::array<QString, kOverrideCount> &overrideEngineNames()
{
    // Built once on the first call as a function-local static, so later calls only compare against
    // ready QStrings.
    static const std::array<QString, kOverrideCount> names = [] {
        std::array<QString, kOverrideCount> n;
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = QLatin1String(kRequestOverrides[i].engine);
        return n;
    }();
    return names;
}

namespace {

// The value of a placeholder of one request.
QString placeholderValue(QLatin1String name, const SiteFields &site, const QString &descline,
                         const QString &categoryValue, const ImplementerSettings &settings)
{
    // Holds references into the caller's values rather than copies, so the table lives only for
    // this call.
    const struct {
        const char *name;
        const QString &value;
    } encoded[] = {
        {"url", site.url},         {"email", site.email},     {"title", site.title},
        {"name", site.name},       {"company", site.company}, {"city", site.city},
        {"state", site.state},     {"country", site.country}, {"phone", site.phone},
        {"fax", site.fax},         {"descline", descline},
    };
    for (const auto &e : encoded)
        if (name == QLatin1String(e.name))
            return formEncode(e.value);
    // Only key1 to key4 take part: keys "a", "b", "" and "" give "a+b++".
    if (name == QLatin1String("keywords")) {
        QStringList parts;
        for (int i = 0; i < 4; ++i)
            parts.append(formEncode(site.keys[i]));
        return parts.join(QLatin1Char('+'));
    }
    if (name == QLatin1String("category"))
        return categoryValue;
    if (name == QLatin1String("infospace"))
        return settings.infospaceAccount;
    if (name == QLatin1String("anzwers"))
        return settings.anzwersSegment;
    // Any other placeholder name yields an empty string.
    return QString();
}

} // namespace

QString applyRequestOverrides(const QString &engineName, const QString &action,
                              const SiteFields &site, const QString &descline,
                              const QString &categoryValue,
                              const ImplementerSettings &settings)
{
    // The comparison is case-sensitive, so "lycos" matches no row; the first equal name wins.
    const auto &names = overrideEngineNames();
    for (size_t row = 0; row < names.size(); ++row) {
        if (names[row] != engineName)
            continue;
        const RequestOverride &o = kRequestOverrides[row];
        const auto value = [&](QLatin1String name) {
            return placeholderValue(name, site, descline, categoryValue, settings);
        };
        return QStringLiteral("http://") + settings.overrideHosts[row] + fillPlaceholders(QLatin1String(o.path), value)
               + QLatin1Char('?') + fillPlaceholders(QLatin1String(o.fields), value);
    }
    // When no row matched, the data file's ACTION goes through unchanged, even when it is empty.
    return action;
}
