// The Site Data page: the site record's controls, the last site kept between
// runs, "Clear All Fields" and the full address.
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "platform/base/bigini.h"
#include "platform/ui/textboxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The section of sites/last.vrx that holds the last site: FormCreate reads it at start-up and
// FormClose writes it.
const QString kSection = QStringLiteral("LastSaved");

// The one-line edits of the record, in the order in which a record is shown.
struct EditOfField {
    SiteField field;
    QLineEdit *TForm1::*edit;
};
// Pairs each one-line edit with its field. url1, category and desc are not edits of this kind, so
// siteRecord and showSiteRecord handle them by name.
const EditOfField kEdits[] = {
    {SiteField::Url, &TForm1::url2},         {SiteField::Title, &TForm1::title},
    {keyField(1), &TForm1::key1},            {keyField(2), &TForm1::key2},
    {keyField(3), &TForm1::key3},            {keyField(4), &TForm1::key4},
    {keyField(5), &TForm1::key5},            {keyField(6), &TForm1::key6},
    {keyField(7), &TForm1::key7},            {keyField(8), &TForm1::key8},
    {keyField(9), &TForm1::key9},            {keyField(10), &TForm1::key10},
    {keyField(11), &TForm1::key11},          {keyField(12), &TForm1::key12},
    {keyField(13), &TForm1::key13},          {keyField(14), &TForm1::key14},
    {keyField(15), &TForm1::key15},          {keyField(16), &TForm1::key16},
    {keyField(17), &TForm1::key17},          {keyField(18), &TForm1::key18},
    {SiteField::Name, &TForm1::name},        {SiteField::Company, &TForm1::company},
    {SiteField::City, &TForm1::city},        {SiteField::Country, &TForm1::country},
    {SiteField::Email, &TForm1::email},      {SiteField::Address, &TForm1::address},
    {SiteField::State, &TForm1::state},      {SiteField::Zip, &TForm1::zip},
    {SiteField::Phone, &TForm1::phone},      {SiteField::Fax, &TForm1::fax},
};

} // namespace

SiteRecord TForm1::siteRecord() const
{
    SiteRecord r;
    r[SiteField::Forward] = url1->currentText();
    // The box text as it stands; writeSiteRecord turns it into the stored form only when the
    // record is written.
    r[SiteField::Desc] = descriptionText();
    r[SiteField::Category] = category->currentText();
    for (const EditOfField &e : kEdits)
        r[e.field] = (this->*e.edit)->text();
    return r;
}

void TForm1::showSiteRecord(const SiteRecord &record)
{
    url1->setEditText(record[SiteField::Forward]);
    url2->setText(record[SiteField::Url]);
    // The forward part and the address are both set before rebuildUrl, so the full address matches
    // the record. Url and Title are set here, which is why the loop below skips them.
    rebuildUrl();
    title->setText(record[SiteField::Title]);
    category->setEditText(record[SiteField::Category]);
    for (const EditOfField &e : kEdits)
        if (e.field != SiteField::Url && e.field != SiteField::Title)
            (this->*e.edit)->setText(record[e.field]);
    desc->setPlainText(record[SiteField::Desc]);
}

void TForm1::showChangedSiteFields(const SiteRecord &record)
{
    // Only edits whose text differs are set, so unchanged edits do not run their change handling
    // again. url1, category and the description are left as they are.
    for (const EditOfField &e : kEdits)
        if ((this->*e.edit)->text() != record[e.field])
            (this->*e.edit)->setText(record[e.field]);
}

QString TForm1::descriptionText() const
{
    return exactPlainText(desc);
}

void TForm1::rebuildUrl()
{
    url->setText(url1->currentText() + url2->text());
}

void TForm1::readLastSite()
{
    const TBigIniFile ini(path(QStringLiteral("sites/last.vrx")));
    // Keys missing from the section take the empty defaults, and the controls for them are then
    // emptied.
    showSiteRecord(readSiteRecord(ini, kSection));
}

void TForm1::writeLastSite()
{
    TBigIniFile ini(path(QStringLiteral("sites/last.vrx")));
    writeSiteRecord(ini, kSection, siteRecord());
    // writeSiteRecord changes only the file's contents in memory; UpdateFile is what saves them.
    ini.UpdateFile();
}

void TForm1::cleardbbClick()
{
    url1->setEditText(QString());
    url2->clear();
    rebuildUrl();
    title->clear();
    desc->clear();
    // After clearing, the category box shows this prompt instead of empty text.
    category->setEditText(QStringLiteral("SELECT A CATEGORY"));
    for (QLineEdit *k : {key1, key2, key3, key4, key5, key6, key7, key8, key9,
                         key10, key11, key12, key13, key14, key15, key16, key17, key18})
        k->clear();
    for (QLineEdit *e : {name, company, city, country, email, address, state, zip, phone, fax})
        e->clear();
}

void TForm1::url2Exit()
{
    // Called by eventFilter when url2 loses focus, so the full address follows any edit of url2.
    rebuildUrl();
}
