#pragma once
// The site record: the fields of the Site Data page, with the keys under which
// every file that stores a record (the last site file, the site profiles, the
// import files) keeps them, in the order and letter case in which they are
// written. Readers find the keys regardless of letter case.
//
// A SiteRecord holds the fields as the page's controls hold them; the
// description is the description box's text. Stored, the description follows
// the description rule (each line followed by one blank, all joined).
#include <QString>
#include <QStringList>
#include <array>

class TBigIniFile;

enum class SiteField {
    Forward, Url, Title, Desc, Category,
    Key1, Key18 = Key1 + 17,
    Name, Company, City, Country, Email, Address, State, Zip, Phone, Fax,
};
constexpr int kSiteFieldCount = int(SiteField::Fax) + 1; // 33

// The field of keyword n (1 to 18).
constexpr SiteField keyField(int n) { return SiteField(int(SiteField::Key1) + n - 1); }

struct SiteRecord {
    std::array<QString, kSiteFieldCount> values;
    QString &operator[](SiteField f) { return values[size_t(f)]; }
    const QString &operator[](SiteField f) const { return values[size_t(f)]; }
    bool operator==(const SiteRecord &) const = default;
};

// The thirty-three keys in the order and letter case in which they are written.
const QStringList &siteRecordKeys();

// The stored description: each line of the description box followed by one
// blank, all joined; an empty last line (after a final line break) does not
// count as a line.
QString descriptionToStored(const QString &boxText);

// The description box text for a stored description value: the value without
// one trailing blank (so that a value written back unchanged stays the same),
// and an empty box for an empty value.
QString storedToDescription(const QString &stored);

// Reads a record from one section; a missing key (or section) takes the
// value of `defaults`. The stored description is turned into box text.
SiteRecord readSiteRecord(const TBigIniFile &ini, const QString &section,
                          const SiteRecord &defaults = SiteRecord());

// Writes the thirty-three keys in key order into one section, the
// description by the description rule. The caller updates the file.
void writeSiteRecord(TBigIniFile &ini, const QString &section, const SiteRecord &record);
