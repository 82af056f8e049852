#pragma once
// Building one engine's add-URL request from its engine data file and the
// site record.
#include "platform/base/escape.h"

#include <QString>
#include <array>

struct ImplementerSettings;
struct SiteRecord;

// The values of the site record that a request reads, and into which it
// writes its fill-ins. The caller copies them from the Site Data page's
// controls and, after the build, back into them.
struct SiteFields {
    QString url;      // the full address (scheme and page)
    QString title;
    QString name;
    QString email;
    QString company;
    QString address;
    QString city;
    QString state;
    QString zip;
    QString country;
    QString phone;
    QString fax;
    QString descText; // the description box's plain text
    std::array<QString, 18> keys; // key1 .. key18
    QString category; // the category box's text
};

// The values a request is built from: the record and the full address.
SiteFields siteFieldsOf(const SiteRecord &record, const QString &fullAddress);
// Takes the fill-ins a request build wrote into `fields` back into the record.
void takeFillIns(const SiteFields &fields, SiteRecord &record);

// What the build gives the submission run.
struct EngineRequest {
    QString fieldString;   // "name=value&" pairs, the body of a POST
    QString action;        // request address (after the overrides)
    QString method;        // SITE METHOD as written ("POST" or "GET")
    QString homePage;      // SITE URL, for the error log
    QString categoryValue; // the engine's value for the site's category
    bool siteAddressEmpty = false; // the site has no address: nothing else is set
};

// Each line of the description followed by one blank, all joined. An empty
// last line (after a final line break) does not count.
QString buildDescline(const QString &memoText);

// True when `text` is not empty and contains `delimiter`; then `left` is the
// text before its first occurrence and `right` everything after it. On False
// `left` and `right` are left as they were.
bool splitpair(const QString &text, const QString &delimiter, QString &left, QString &right);

// The path of an engine's data file below the program's base folder.
QString engineDataFilePath(const QString &baseDir, const QString &engineName);

// Builds the request of one engine from its data file:
// - rebuilds `descline` from the description,
// - writes the fill-ins into the empty values of `site`,
// - updates `categoryNumber` from the category table,
// - builds the field string; values from the site record are form-encoded,
//   field names and the data file's own values go in as written.
// When `site.url` is empty the result only has siteAddressEmpty set (descline
// is rebuilt all the same). Raises EConvertError when the data file's
// extrafields count is absent or not an integer, and EInOutError when the
// data file cannot be read. `content`, when given, is the data file's content
// as read already.
EngineRequest buildEngineRequest(const QString &engineFilePath, const QString &engineName,
                                 SiteFields &site, QString &descline, int &categoryNumber,
                                 const ImplementerSettings &settings, const QByteArray *content = nullptr);
