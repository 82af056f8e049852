// The Site Data page: the last site kept between runs, "Clear All Fields"
// and the full address.
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "platform/bigini.h"
#include "platform/textboxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
const QString kSection = QStringLiteral("LastSaved");
}

void TForm1::rebuildUrl()
{
    url->setText(url1->currentText() + url2->text());
}

void TForm1::readLastSite()
{
    const TBigIniFile ini(path(QStringLiteral("sites/last.vrx")));
    auto get = [&](const char *key) { return ini.ReadString(kSection, QString::fromLatin1(key), QString()); };
    url1->setEditText(get("FORWARD"));
    url2->setText(get("URL"));
    rebuildUrl();
    title->setText(get("TITLE"));
    const QString storedDesc = get("DESC");
    category->setEditText(get("CATEGORY"));
    QLineEdit *keys[18] = {key1, key2, key3, key4, key5, key6, key7, key8, key9,
                           key10, key11, key12, key13, key14, key15, key16, key17, key18};
    for (int i = 0; i < 18; ++i)
        keys[i]->setText(ini.ReadString(kSection, QStringLiteral("KEY%1").arg(i + 1), QString()));
    name->setText(get("NAME"));
    company->setText(get("COMPANY"));
    city->setText(get("CITY"));
    country->setText(get("COUNTRY"));
    email->setText(get("EMAIL"));
    address->setText(get("ADDRESS"));
    state->setText(get("STATE"));
    zip->setText(get("ZIP"));
    phone->setText(get("PHONE"));
    fax->setText(get("FAX"));
    desc->setPlainText(storedToDescription(storedDesc));
}

void TForm1::writeLastSite()
{
    const QLineEdit *keys[18] = {key1, key2, key3, key4, key5, key6, key7, key8, key9,
                                 key10, key11, key12, key13, key14, key15, key16, key17, key18};
    QStringList values{url1->currentText(), url2->text(), title->text(),
                       descriptionToStored(exactPlainText(desc)), category->currentText()};
    for (const QLineEdit *k : keys)
        values << k->text();
    values << name->text() << company->text() << city->text() << country->text() << email->text()
           << address->text() << state->text() << zip->text() << phone->text() << fax->text();
    TBigIniFile ini(path(QStringLiteral("sites/last.vrx")));
    const QStringList &names = siteRecordKeys();
    for (int i = 0; i < names.size(); ++i)
        ini.WriteString(kSection, names[i], values[i]);
    ini.UpdateFile();
}

void TForm1::cleardbbClick()
{
    url1->setEditText(QString());
    url2->clear();
    rebuildUrl();
    title->clear();
    desc->clear();
    category->setEditText(QStringLiteral("SELECT A CATEGORY"));
    for (QLineEdit *k : {key1, key2, key3, key4, key5, key6, key7, key8, key9,
                         key10, key11, key12, key13, key14, key15, key16, key17, key18})
        k->clear();
    for (QLineEdit *e : {name, company, city, country, email, address, state, zip, phone, fax})
        e->clear();
}

void TForm1::url2Exit()
{
    rebuildUrl();
}
