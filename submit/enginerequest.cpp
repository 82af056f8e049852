/*
 * Builds one engine's add-URL request. buildEngineRequest reads the engine data file as an ini
 * file and fills empty site values with fill-ins. It then appends name=value pairs for each site
 * value whose key the Fields section names, followed by the category and the extra constants. It
 * takes ACTION, METHOD and URL from SITE, and applyRequestOverrides may replace the address.
 * siteFieldsOf and takeFillIns copy values between a site record and SiteFields through one shared
 * field table.
 */
#include "submit/enginerequest.h"

#include "frame/implsettings.h"
#include "frame/siterecord.h"
#include "platform/base/bigini.h"
#include "platform/base/convert.h"
#include "platform/base/textfile.h"
#include "submit/categories.h"
#include "submit/overrides.h"

#include <QByteArray>

QString buildDescline(const QString &memoText)
{
    // The same joining as the stored description of the site record.
    return descriptionToStored(memoText);
}

// Splits at the first occurrence only: "a,b,c" with "," gives left "a" and right "b,c"; "a," gives
// an empty right.
bool splitpair(const QString &text, const QString &delimiter, QString &left, QString &right)
{
    if (text.isEmpty())
        return false;
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0)
        return false;
    left = text.left(at);
    right = text.mid(at + delimiter.size());
    return true;
}

QString engineDataFilePath(const QString &baseDir, const QString &engineName)
{
    // Plain concatenation, so baseDir must already end with a separator: "/opt/x/" and "Lycos"
    // give "/opt/x/data/Lycos.vrx".
    return baseDir + QStringLiteral("data/") + engineName + QStringLiteral(".vrx");
}

namespace {

const QString kFields = QStringLiteral("Fields");

// Each pair ends with '&', so a finished field string keeps a trailing '&', e.g. "url=a&title=b&".
void appendPair(QString &fieldString, const QString &name, const QString &value)
{
    fieldString += name;
    fieldString += QLatin1Char('=');
    fieldString += value;
    fieldString += QLatin1Char('&');
}

// Appends the encoded site value under the field name the data file gives
// for `key`, when it gives one.
void appendSiteValue(QString &fieldString, const TBigIniFile &ini, const QString &key,
                     const QString &value)
{
    // Fields maps the program's key to the engine's own field name; a key absent there adds no
    // pair, so each engine sends only the fields it lists.
    const QString fieldName = ini.ReadString(kFields, key, QString());
    if (!fieldName.isEmpty())
        appendPair(fieldString, fieldName, formEncode(value));
}

} // namespace

EngineRequest buildEngineRequest(const QString &engineFilePath, const QString &engineName,
                                 SiteFields &site, QString &descline, int &categoryNumber,
                                 const ImplementerSettings &settings, const QByteArray *content)
{
    EngineRequest req;
    req.fieldString.reserve(512); // room for the usual pairs
    descline = buildDescline(site.descText);

    // With `content`, the bytes already read are parsed under the path; otherwise the file is read
    // here.
    const TBigIniFile ini = content ? TBigIniFile(engineFilePath, *content) : TBigIniFile(engineFilePath);

    // Returns before any fill-in is written, so `site` stays as given and only descline has
    // changed.
    if (site.url.isEmpty()) {
        req.siteAddressEmpty = true;
        return req;
    }
    appendSiteValue(req.fieldString, ini, QStringLiteral("URL"), site.url);

    // Empty values get a fill-in whether or not this engine takes them; the
    // caller shows them on the Site Data page.
    const struct {
        QString key;
        QString *value;
        QString fillIn;
    } contact[] = {
        {QStringLiteral("TITLE"), &site.title, QStringLiteral("None Entered")},
        {QStringLiteral("NAME"), &site.name, QStringLiteral("None Entered")},
        {QStringLiteral("EMAIL"), &site.email, QStringLiteral("None@Entered")},
        {QStringLiteral("COMPANY"), &site.company, QStringLiteral("None Entered")},
        {QStringLiteral("ADDRESS"), &site.address, QStringLiteral("None Entered")},
        {QStringLiteral("CITY"), &site.city, QStringLiteral("None Entered")},
        {QStringLiteral("STATE"), &site.state, QStringLiteral("NA")},
        {QStringLiteral("ZIP"), &site.zip, QStringLiteral("00000")},
        {QStringLiteral("COUNTRY"), &site.country, QStringLiteral("NA")},
        {QStringLiteral("PHONE"), &site.phone, QStringLiteral("000-000-0000")},
        {QStringLiteral("FAX"), &site.fax, QStringLiteral("000-000-0000")},
    };
    // c.value points into `site`, so assigning through it changes the caller's values.
    for (const auto &c : contact) {
        if (c.value->isEmpty())
            *c.value = c.fillIn;
        appendSiteValue(req.fieldString, ini, c.key, *c.value);
    }

    if (descline.isEmpty())
        descline = QStringLiteral("No Description Entered");
    appendSiteValue(req.fieldString, ini, QStringLiteral("DESC"), descline);

    // All 18 keys are joined with ", ", empty ones included: keys "a" and "b" with the rest empty
    // give "a, b, , , ..." with 17 separators.
    if (site.keys[0].isEmpty())
        site.keys[0] = site.url;
    QString keywords;
    for (size_t i = 0; i < site.keys.size(); ++i) {
        if (i > 0)
            keywords += QStringLiteral(", ");
        keywords += site.keys[i];
    }
    appendSiteValue(req.fieldString, ini, QStringLiteral("KEYWORDS"), keywords);

    // The category value is the data file's own text, like the extra fields
    // below: it is sent as written, not encoded.
    categoryNumber = categoryNumberFor(site.category, categoryNumber);
    // An unknown category text keeps the incoming number from the previous build; a number missing
    // from Categories gives an empty value, still sent when a category field is named.
    req.categoryValue = ini.ReadString(QStringLiteral("Categories"),
                                       QString::number(categoryNumber), QString());
    const QString categoryField = ini.ReadString(kFields, QStringLiteral("category"), QString());
    if (!categoryField.isEmpty())
        appendPair(req.fieldString, categoryField, req.categoryValue);

    // Extra fields: "name,value" constants of the engine, sent as written.
    const QString extraSection = QStringLiteral("ExtraFields");
    // Only the low 8 bits of the count are kept, so 300 gives 44 loops; entries without a comma
    // are dropped.
    const int extraCount =
        StrToInt(ini.ReadString(extraSection, QStringLiteral("extrafields"), QString())) & 0xFF;
    for (int k = 1; k <= extraCount; ++k) {
        const QString extra =
            ini.ReadString(extraSection, QStringLiteral("Extra") + QString::number(k), QString());
        QString name, value;
        if (splitpair(extra, QStringLiteral(","), name, value))
            appendPair(req.fieldString, name, value);
    }

    const QString siteSection = QStringLiteral("SITE");
    req.action = ini.ReadString(siteSection, QStringLiteral("ACTION"), QString());
    req.method = ini.ReadString(siteSection, QStringLiteral("METHOD"), QString());
    req.homePage = ini.ReadString(siteSection, QStringLiteral("URL"), QString());

    // Runs last so that built-in addresses see the filled-in values and the description with its
    // fill-in.
    req.action = applyRequestOverrides(engineName, req.action, site, descline,
                                       req.categoryValue, settings);
    return req;
}

namespace {
// Pairs each record field with its SiteFields member; siteFieldsOf and takeFillIns both walk this
// table, so a field added here travels both ways, while url and the keys are handled separately.
struct FieldPair {
    SiteField field;
    QString SiteFields::*member;
};
const FieldPair kFieldPairs[] = {
    {SiteField::Title, &SiteFields::title},     {SiteField::Name, &SiteFields::name},
    {SiteField::Email, &SiteFields::email},     {SiteField::Company, &SiteFields::company},
    {SiteField::Address, &SiteFields::address}, {SiteField::City, &SiteFields::city},
    {SiteField::State, &SiteFields::state},     {SiteField::Zip, &SiteFields::zip},
    {SiteField::Country, &SiteFields::country}, {SiteField::Phone, &SiteFields::phone},
    {SiteField::Fax, &SiteFields::fax},         {SiteField::Desc, &SiteFields::descText},
    {SiteField::Category, &SiteFields::category},
};
} // namespace

SiteFields siteFieldsOf(const SiteRecord &record, const QString &fullAddress)
{
    SiteFields f;
    f.url = fullAddress;
    for (const FieldPair &p : kFieldPairs)
        f.*p.member = record[p.field];
    // Keys are 1-based in the record: keys[0] comes from keyField(1).
    for (int i = 0; i < 18; ++i)
        f.keys[size_t(i)] = record[keyField(i + 1)];
    return f;
}

// url is not written back, since siteFieldsOf takes it from the full address rather than from a
// record field.
void takeFillIns(const SiteFields &fields, SiteRecord &record)
{
    for (const FieldPair &p : kFieldPairs)
        record[p.field] = fields.*p.member;
    for (int i = 0; i < 18; ++i)
        record[keyField(i + 1)] = fields.keys[size_t(i)];
}
